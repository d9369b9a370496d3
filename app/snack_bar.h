#pragma once
#include <QLabel>
#include <QTimer>

// A short message along the bottom of a page that goes away by itself.
class SnackBar : public QLabel
{
    Q_OBJECT
public:
    SnackBar(QWidget *page, const QString &text, int durationMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QTimer mTimer;
};
