#pragma once
#include <QAbstractButton>

// An on/off switch: a rounded track with a round thumb on the side of its state. Disabled, it
// is greyed out and ignores taps.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent);

    // Shows the value without reporting it as a user's change.
    void showValue(bool on);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
