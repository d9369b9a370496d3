/*
 * Shows the update dialog without blocking and suspends the calling coroutine until the dialog has
 * gone. The box's signals complete one shared handle, and the coroutine waits on that handle.
 */
#include "app/update_prompt.h"

#include "core/all_translations.h"
#include "core/completion_handle.h"
#include "app/log.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <memory>

QCoro::Task<> showUpdatePrompt(FeedbackContext context, QString link)
{
    QWidget *page = context.widget();
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::NoIcon, msgText("update"), msgText("update"),
                        QMessageBox::NoButton, page ? page->window() : nullptr);
    box->setObjectName(QStringLiteral("ackAlertUpdate"));
    box->setInformativeText(msgText("update_detail"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *now = box->addButton(msgText("update_now"), QMessageBox::AcceptRole);
    now->setObjectName(QStringLiteral("updateNow"));
    box->addButton(msgText("update_later"), QMessageBox::RejectRole)
        ->setObjectName(QStringLiteral("updateLater"));
    auto closed = CompletionHandle::create();
    QObject::connect(box, &QMessageBox::buttonClicked, closed.get(),
                     [closed, now, link](QAbstractButton *button) {
                         // A link that cannot be opened is only logged; the wait ends the same way
                         // for either button.
                         if (button == now && !QDesktopServices::openUrl(QUrl(link)))
                             qCWarning(lcApp) << "could not open" << link;
                         closed->complete(true);
                     });
    // The box can close with no button clicked, or be destroyed together with its parent window;
    // both must still end the wait below.
    QObject::connect(box, &QDialog::finished, closed.get(), [closed] { closed->complete(true); });
    QObject::connect(box, &QObject::destroyed, closed.get(), [closed] { closed->complete(true); });
    // open() returns at once, so the handle is what holds the coroutine here.
    box->open();
    co_await closed->waitFor(std::chrono::milliseconds(-1));
}
