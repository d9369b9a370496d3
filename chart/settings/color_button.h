#pragma once
#include <QAbstractButton>
#include <QColor>

// A small button filled with a colour; a press opens the colour picker of its owner.
class ColorButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ColorButton(QWidget *parent);

    void setColor(const QColor &colour);
    [[nodiscard]] QColor color() const { return mColour; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor mColour;
};
