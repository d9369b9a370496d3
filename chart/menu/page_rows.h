#pragma once
#include <QFont>

#include <functional>
#include <vector>

class PageBar;
class QHBoxLayout;
class QWidget;

// The pieces the list pages of the chart windows share: bold texts sized in pixels, the thin
// black line between rows, and a row of fixed height laid out across.
[[nodiscard]] QFont boldPixelFont(int pixels);
[[nodiscard]] QWidget *listDivider();
// A new row; layout receives the row's own layout, to which the caller adds the content.
[[nodiscard]] QWidget *listRow(int height, QHBoxLayout *&layout);

// Lays a page out as its bar above a scrolling list of count rows, made by build(i) and
// separated by dividers; the rows, in order.
std::vector<QWidget *> buildListPage(QWidget *page, PageBar *bar, int count,
                                     const std::function<QWidget *(int)> &build);
