/*
 * Routes toasts and alerts to the one installed UserFeedback, which is held by plain pointer and
 * not owned; with none installed, both are only written to the log.
 */
#include "core/user_feedback.h"

#include "core/log.h"

#include <QWidget>

namespace {
UserFeedback *installed = nullptr;
}

void installUserFeedback(UserFeedback *feedback)
{
    installed = feedback;
}

void showToast(const FeedbackContext &context, const QString &text, int durationMs)
{
    if (installed)
        installed->showToast(context.widget(), text, durationMs);
    else
        qCInfo(lcCore) << "toast:" << text;
}

QCoro::Task<> ackAlert(const FeedbackContext &context, const QString &title, const QString &text)
{
    if (installed) {
        co_await installed->ackAlert(context.widget(), title, text);
        co_return;
    }
    qCInfo(lcCore) << "alert:" << title << text;
}

// Defined here because turning a QWidget pointer into a QObject pointer needs the complete type.
FeedbackContext::FeedbackContext(QWidget *page) : mPage(page) {}

QWidget *FeedbackContext::widget() const
{
    return qobject_cast<QWidget *>(mPage.data());
}

bool isAlertOpen()
{
    return installed && installed->isAlertOpen();
}
