/*
 * Makes the parts of a list page and assembles them: the bar on top, below it a scroll area with
 * the built rows and the dividers between them. Rows and dividers are created without a parent and
 * get their owner when a layout takes them in.
 */
#include "chart/menu/page_rows.h"

#include "chart/menu/page_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

QFont boldPixelFont(int pixels)
{
    QFont f;
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

QWidget *listDivider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    // Without this the line would not paint its Window colour.
    line->setAutoFillBackground(true);
    QPalette black = line->palette();
    black.setColor(QPalette::Window, Qt::black);
    line->setPalette(black);
    return line;
}

QWidget *listRow(int height, QHBoxLayout *&layout)
{
    auto *row = new QWidget;
    row->setFixedHeight(height);
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);
    return row;
}

std::vector<QWidget *> buildListPage(QWidget *page, PageBar *bar, int count,
                                     const std::function<QWidget *(int)> &build)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar);
    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    std::vector<QWidget *> made;
    for (int i = 0; i < count; ++i) {
        // Three rows get two dividers, none above the first or below the last.
        if (i > 0)
            rows->addWidget(listDivider());
        made.push_back(build(i));
        rows->addWidget(made.back());
    }
    // Takes up spare height, so a short list stays at the top instead of spreading out.
    rows->addStretch();
    // The scroll area now owns the list, whose layout has to be in place before this call.
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);
    return made;
}
