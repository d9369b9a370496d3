#pragma once
#include <QTimer>
#include <QWidget>

// A turning arc over a page while work started there runs. It lets every click through: the
// controls under it stay usable.
class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    BusyIndicator(int radius, QWidget *parent);

    // Shows it centred over its parent and starts it turning; hides and stops it.
    void setRunning(bool running);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centre();

    int mRadius;
    int mAngle = 0;
    QTimer mTurn;
};
