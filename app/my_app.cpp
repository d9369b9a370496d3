#include "app/my_app.h"

#include "core/all_translations.h"
#include "app/home_page.h"
#include "app/navigator.h"
#include "core/async.h"


#include <QPointer>

namespace {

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
