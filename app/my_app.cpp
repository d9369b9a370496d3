/*
 * Builds the program's main window and governs its closing. createState() makes the shell, hooks
 * it to language changes and puts the home page at the bottom of the navigator. A close request
 * first closes the pages; if work is then pending, the event is refused and a coroutine waits for
 * that work, up to a bound, before it closes the window again.
 */
#include "app/my_app.h"

#include "core/all_translations.h"
#include "core/async.h"
#include "service/pending_work.h"
#include "app/home_page.h"
#include "app/navigator.h"

#include <QCloseEvent>
#include <QPointer>

#include <chrono>

namespace {

// Long enough for the push calls and a request to one host; a relay that does not answer is
// not waited for.
constexpr std::chrono::seconds kQuitWorkBound{10};

// Taken by value, the pointer is copied into the coroutine's frame, so it does not depend on the
// lambda that passes it.
QCoro::Task<> onLocaleChangedOf(QPointer<MyAppState> shell)
{
    if (shell)
        co_await shell->onLocaleChanged();
}

} // namespace

std::unique_ptr<MyAppState> MyApp::createState() const
{
    auto state = std::make_unique<MyAppState>();
    state->initState();
    state->build();
    return state;
}

MyAppState::MyAppState() = default;

MyAppState::~MyAppState()
{
    // A language loaded after the shell has gone must not call into it.
    allTranslations().dropOnLocaleChangedCallback(this);
}

void MyAppState::initState()
{
    allTranslations().setOnLocaleChangedCallback(
        [self = QPointer<MyAppState>(this)] { return onLocaleChangedOf(self); }, this);
}

QCoro::Task<> MyAppState::onLocaleChanged()
{
    const QString language = allTranslations().currentLanguage();
    if (language != QLatin1String("vi") && language != QLatin1String("en"))
        co_await allTranslations().setNewLanguage(QStringLiteral("en"));
}

void MyAppState::build()
{
    if (mNavigator)
        return;
    mNavigator = new Navigator(this);
    setCentralWidget(mNavigator);
    mNavigator->push([] { return new MyHomePageState; });
}

void MyAppState::closeEvent(QCloseEvent *event)
{
    if (!mWorkDone && mNavigator)
        mNavigator->closePages();
    if (mWorkDone || !workPending()) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (!mWaitingForWork)
        detach(closeOnceWorkIsDone());
}

QCoro::Task<> MyAppState::closeOnceWorkIsDone()
{
    QPointer<MyAppState> self(this);
    mWaitingForWork = true;
    co_await pendingWorkDone(kQuitWorkBound);
    if (!self)
        co_return;
    mWaitingForWork = false;
    // Set before close(), which leads straight back into closeEvent(): that second pass then
    // accepts the event even if work is still pending after the bound.
    mWorkDone = true;
    close();
}
