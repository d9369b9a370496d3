#pragma once
#include <QMainWindow>
#include <QCoro/QCoroTask>

#include <memory>

class MyAppState;
class Navigator;

// The root component of the program.
class MyApp
{
public:
    [[nodiscard]] std::unique_ptr<MyAppState> createState() const;
};

// The application shell that every screen lives in: the navigator with the home page at the
// bottom.
class MyAppState : public QMainWindow
{
    Q_OBJECT
public:
    MyAppState();
    ~MyAppState() override;

    void initState();
    // Only English and Vietnamese have texts: any other language loaded falls back to English.
    QCoro::Task<> onLocaleChanged();
    void build();

    [[nodiscard]] Navigator *navigator() const { return mNavigator; }

private:
    Navigator *mNavigator = nullptr;
};
