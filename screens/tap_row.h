#pragma once
#include <QWidget>

// A row of a screen's list that reacts to a tap: a press and a release inside it, without a
// drag between them.
class TapRow : public QWidget
{
    Q_OBJECT
public:
    explicit TapRow(QWidget *parent = nullptr);

Q_SIGNALS:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool mPressed = false;
    QPoint mPressAt;
};
