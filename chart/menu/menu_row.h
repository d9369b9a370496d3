#pragma once
#include "chart/menu/menu_entry.h"

#include <QAbstractButton>

// One 40 px row of the side menu: a white icon, a 30 px gap, the white title and a grey
// forward arrow at the right end. A press lights the row up as the tap feedback.
class MenuRow : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 40;

    MenuRow(MenuEntry entry, QWidget *parent);

    [[nodiscard]] const MenuEntry &entry() const { return mEntry; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    MenuEntry mEntry;
    bool mHovered = false;
};
