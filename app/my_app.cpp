#include "app/my_app.h"

#include "core/all_translations.h"
#include "app/home_page.h"
#include "app/navigator.h"

std::unique_ptr<MyAppState> MyApp::createState() const
{
    auto state = std::make_unique<MyAppState>();
    state->initState();
    state->build();
    return state;
}

MyAppState::MyAppState() = default;

MyAppState::~MyAppState() = default;

void MyAppState::initState()
{
    allTranslations().setOnLocaleChangedCallback([this] { return onLocaleChanged(); });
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
