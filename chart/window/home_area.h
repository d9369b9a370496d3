#pragma once
#include <QWidget>

// The home area: shows the window manager's chart windows at their records' positions, in
// list order, so the last window is in front. The home page rebuilds it after every change
// of the window list.
class HomeArea : public QWidget
{
    Q_OBJECT
public:
    explicit HomeArea(QWidget *parent = nullptr);

    // Makes views for new windows, drops those of windows that left, places and stacks the
    // rest.
    void rebuild();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};
