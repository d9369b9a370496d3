#pragma once
#include <QString>
#include <QCoro/QCoroTask>

class QWidget;

// How the program tells the user something: snack bars and modal alerts. The shell installs the
// widgets that show them; until it has (and in tests of the lower layers) a toast is only
// logged and an alert closes at once.
class UserFeedback
{
public:
    virtual ~UserFeedback() = default;
    virtual void showToast(QWidget *context, const QString &text, int durationMs) = 0;
    virtual QCoro::Task<> ackAlert(QWidget *context, QString title, QString text) = 0;
    [[nodiscard]] virtual bool isAlertOpen() const = 0;
};

// The installed one stays for the whole run; null removes it.
void installUserFeedback(UserFeedback *feedback);

// Shows the text in a snack bar at the bottom of the context's page; returns at once. A newer
// snack bar replaces one still shown on the same page.
void showToast(QWidget *context, const QString &text, int durationMs = 4000);

// A modal alert with a title, a text and one "Ok" button. It is opened without a nested event
// loop and the task completes when the alert has closed, by its button or otherwise.
QCoro::Task<> ackAlert(QWidget *context, const QString &title, const QString &text);

// True while an alert opened by ackAlert is showing: the home page is not the top route then.
[[nodiscard]] bool isAlertOpen();
