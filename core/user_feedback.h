#pragma once
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <cstddef>

class QWidget;

// Where a message shows: the page of the code that asked for it (a toast at the page's bottom,
// an alert above it). The layers below the screens keep and pass it on without knowing it is a
// widget. An empty context, or one whose page has closed meanwhile, names no page.
class FeedbackContext
{
public:
    FeedbackContext() = default;
    FeedbackContext(std::nullptr_t) {}
    FeedbackContext(QObject *page) : mPage(page) {}
    // A page as the screens hand it down, also where only its declaration is known.
    FeedbackContext(QWidget *page);
    template<typename T> FeedbackContext(const QPointer<T> &page) : mPage(page.data()) {}

    explicit operator bool() const { return !mPage.isNull(); }
    // The page as the shell's widgets take it; null when it has gone or is not a widget.
    [[nodiscard]] QWidget *widget() const;

private:
    QPointer<QObject> mPage;
};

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
void showToast(const FeedbackContext &context, const QString &text, int durationMs = 4000);

// A modal alert with a title, a text and one "Ok" button. It is opened without a nested event
// loop and the task completes when the alert has closed, by its button or otherwise.
QCoro::Task<> ackAlert(const FeedbackContext &context, const QString &title, const QString &text);

// True while an alert opened by ackAlert is showing: the home page is not the top route then.
[[nodiscard]] bool isAlertOpen();
