#include "app/feedback.h"

#include "core/completion_handle.h"
#include "app/log.h"
#include "app/snack_bar.h"

#include <QMessageBox>
#include <QPointer>

namespace {
int openAlerts = 0;

QWidget *pageOf(QWidget *context)
{
    return context ? context->window() : nullptr;
}

void showWidgetToast(QWidget *context, const QString &text, int durationMs)
{
    QWidget *page = pageOf(context);
    if (!page) {
        qCInfo(lcApp) << "toast without a page:" << text;
        return;
    }
    for (auto *old : page->findChildren<SnackBar *>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    new SnackBar(page, text, durationMs); // owned by the page, deletes itself when it times out
}

QCoro::Task<> widgetAlert(QWidget *context, QString title, QString text)
{
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::NoIcon, title, title,
                                                QMessageBox::Ok, pageOf(context));
    box->setObjectName(QStringLiteral("ackAlert"));
    // Titles and texts carry server and error texts: never markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(text);
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto closed = CompletionHandle::create();
    QObject::connect(box, &QDialog::finished, closed.get(), [closed] { closed->complete(true); });
    QObject::connect(box, &QObject::destroyed, closed.get(), [closed] { closed->complete(true); });
    ++openAlerts;
    box->open();
    co_await closed->waitFor(std::chrono::milliseconds(-1));
    --openAlerts;
}

class WidgetFeedback : public UserFeedback
{
public:
    void showToast(QWidget *context, const QString &text, int durationMs) override
    {
        showWidgetToast(context, text, durationMs);
    }
    QCoro::Task<> ackAlert(QWidget *context, QString title, QString text) override
    {
        return widgetAlert(context, std::move(title), std::move(text));
    }
    [[nodiscard]] bool isAlertOpen() const override { return openAlerts > 0; }
};
} // namespace

void installWidgetFeedback()
{
    static WidgetFeedback feedback;
    installUserFeedback(&feedback);
}
