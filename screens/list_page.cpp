/*
 * Lays out a title bar over a scrolling column and ties a page's wish to close to the navigator
 * that shows it. The column, mRows, ends in a stretch that setRows() and rows() both allow for.
 */
#include "screens/list_page.h"

#include "core/page_navigator.h"
#include "screens/page_title_bar.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

ListPage::ListPage(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mTitleBar = new PageTitleBar(title, this);
    connect(mTitleBar, &PageTitleBar::backRequested, this, &ListPage::closeRequested);
    layout->addWidget(mTitleBar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("rows"));
    mRows = new QVBoxLayout(body);
    mRows->setContentsMargins(0, 0, 0, 0);
    mRows->setSpacing(0);
    // Keeps a short list at the top; it must stay the last item.
    mRows->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
}

QWidget *ListPage::push(const std::function<ListPage *()> &build)
{
    PageNavigator *navigator = navigatorKey();
    if (!navigator)
        return nullptr;
    QWidget *page = navigator->push([&build]() -> QWidget * { return build(); });
    if (auto *listPage = qobject_cast<ListPage *>(page)) {
        // Pops only while this page is on top, so a request from a covered page, or a repeated
        // one, can't remove another page.
        connect(listPage, &ListPage::closeRequested, navigator->asObject(), [navigator, listPage] {
            if (navigator->top() == listPage)
                navigator->pop();
        });
    }
    return page;
}

QList<QWidget *> ListPage::rows() const
{
    QList<QWidget *> shown;
    // The stretch has no widget and is skipped here.
    for (int i = 0; i < mRows->count(); ++i)
        if (QWidget *row = mRows->itemAt(i)->widget())
            shown << row;
    return shown;
}

void ListPage::setRows(const QList<QWidget *> &rows)
{
    // Stops at the stretch: three rows go from four items to one. takeAt() gives up the layout
    // item, which is deleted separately from its widget.
    while (mRows->count() > 1) {
        QLayoutItem *item = mRows->takeAt(0);
        if (QWidget *row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    // Shown at once, not only after the layout's queued show, so a rebuild is whole on return.
    for (int i = 0; i < rows.size(); ++i) {
        mRows->insertWidget(i, rows[i]);
        rows[i]->show();
    }
}
