#pragma once
#include <QWidget>

class QLabel;
class QToolButton;

// The bar at the top of a page pushed over the chart windows: a back arrow and the title.
class PageBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 56;

    PageBar(const QString &title, QWidget *parent);

    [[nodiscard]] QToolButton *backButton() const { return mBack; }

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *mBack;
    QLabel *mTitle;
};
