/*
 * Shows toasts and modal alerts on the top-level window of a given widget. Without a widget a
 * toast is only logged, while an alert still opens, with no parent.
 */
#include "market/feedback.h"

#include "core/completion_handle.h"
#include "market/log.h"
#include "market/snack_bar.h"

#include <QMessageBox>
#include <QPointer>

namespace {
// A count, not a flag, because alerts can overlap: with two open, closing one leaves 1 and
// isAlertOpen stays true.
int openAlerts = 0;

QWidget *pageOf(QWidget *context)
{
    return context ? context->window() : nullptr;
}
} // namespace

void showToast(QWidget *context, const QString &text, int durationMs)
{
    QWidget *page = pageOf(context);
    if (!page) {
        qCInfo(lcMarket) << "toast without a page:" << text;
        return;
    }
    for (auto *old : page->findChildren<SnackBar *>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    new SnackBar(page, text, durationMs); // owned by the page, deletes itself when it times out
}

QCoro::Task<> ackAlert(QWidget *context, const QString &title, const QString &text)
{
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::NoIcon, title, title,
                                                QMessageBox::Ok, pageOf(context));
    box->setObjectName(QStringLiteral("ackAlert"));
    box->setInformativeText(text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto closed = CompletionHandle::create();
    QObject::connect(box, &QDialog::finished, closed.get(), [closed] { closed->complete(true); });
    // A box deleted along with its page may never emit finished; without this second signal the
    // coroutine would keep waiting and openAlerts would stay raised.
    QObject::connect(box, &QObject::destroyed, closed.get(), [closed] { closed->complete(true); });
    ++openAlerts;
    box->open();
    co_await closed->waitFor(std::chrono::milliseconds(-1));
    --openAlerts;
}

bool isAlertOpen()
{
    return openAlerts > 0;
}
