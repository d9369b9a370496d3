#include "app/feedback.h"

#include "core/completion_handle.h"
#include "app/log.h"
#include "app/snack_bar.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>

#include <algorithm>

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

// A message box wraps its informative text at the text's longest word, which turns a few words
// into a narrow column: the text gets the width of its longest line, up to a readable measure of
// about 60 characters and half the screen, and the box takes the size of its text and button.
void fitTextWidth(QLabel *informative)
{
    const QFontMetrics fm(informative->font());
    int longest = 0;
    for (const QString &line : informative->text().split(QLatin1Char('\n')))
        longest = std::max(longest, fm.horizontalAdvance(line));
    int measure = fm.averageCharWidth() * 60;
    if (const QScreen *screen = informative->screen())
        measure = std::min(measure, screen->availableSize().width() / 2);
    // One pixel more than the line: a line exactly as wide as its label may still wrap.
    informative->setMinimumWidth(std::min(longest + 1, measure));
}

QCoro::Task<> widgetAlert(QWidget *context, QString title, QString text)
{
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::NoIcon, title, title,
                                                QMessageBox::Ok, pageOf(context));
    box->setObjectName(QStringLiteral("ackAlert"));
    // Titles and texts carry server and error texts: never markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(text);
    if (auto *informative =
            box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        fitTextWidth(informative);
    }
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
