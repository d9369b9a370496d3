#include "core/user_feedback.h"

#include "core/log.h"

namespace {
UserFeedback *installed = nullptr;
}

void installUserFeedback(UserFeedback *feedback)
{
    installed = feedback;
}

void showToast(QWidget *context, const QString &text, int durationMs)
{
    if (installed)
        installed->showToast(context, text, durationMs);
    else
        qCInfo(lcCore) << "toast:" << text;
}

QCoro::Task<> ackAlert(QWidget *context, const QString &title, const QString &text)
{
    if (installed) {
        co_await installed->ackAlert(context, title, text);
        co_return;
    }
    qCInfo(lcCore) << "alert:" << title << text;
}

bool isAlertOpen()
{
    return installed && installed->isAlertOpen();
}
