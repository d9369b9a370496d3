#pragma once
#include <QCoro/QCoroTask>
#include <QMainWindow>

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

protected:
    // A quit closes the pages first and waits (a while at most) for the work their closing
    // started: once the event loop has ended, no push call or request runs any more.
    void closeEvent(QCloseEvent *event) override;

private:
    QCoro::Task<> closeOnceWorkIsDone();

    Navigator *mNavigator = nullptr;
    bool mWorkDone = false;
    bool mWaitingForWork = false;
};
