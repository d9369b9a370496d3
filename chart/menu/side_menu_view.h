#pragma once
#include "chart/menu/menu_entry.h"

#include <QWidget>

#include <functional>
#include <vector>

class MenuRow;
class QScrollArea;
class QVBoxLayout;

// The master window's menu in place of its chart area: a scrolling list of entry rows over the
// shipped background picture, scaled to cover the area.
class SideMenuView : public QWidget
{
    Q_OBJECT
public:
    explicit SideMenuView(QWidget *parent);

    // Shows these entries; the rows are made anew only when the list changed.
    void setEntries(const std::vector<MenuEntry> &entries);
    [[nodiscard]] std::vector<MenuRow *> rows() const;

    std::function<void(MenuEntry::Kind)> onTapped;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QScrollArea *mScroll;
    QWidget *mList;
    QVBoxLayout *mLayout;
    std::vector<MenuEntry::Kind> mShown;
};
