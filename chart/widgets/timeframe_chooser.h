#pragma once
#include <QComboBox>

#include <functional>

// The drop-down of the eleven timeframe texts, shortest first, each shown as itself.
class TimeframeChooser : public QComboBox
{
    Q_OBJECT
public:
    explicit TimeframeChooser(QWidget *parent = nullptr);

    // Called with the text the user chose (also when it is the shown one).
    std::function<void(const QString &tf)> onChosen;

    // Shows tf as the selected value without calling onChosen.
    void setCurrent(const QString &tf);
};
