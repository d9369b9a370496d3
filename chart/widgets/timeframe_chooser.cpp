/*
 * Fills a combo box from the timeframe table and passes the user's picks on as text.
 */
#include "chart/widgets/timeframe_chooser.h"

#include "market/timeframe.h"

TimeframeChooser::TimeframeChooser(QWidget *parent) : QComboBox(parent)
{
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
    setFocusPolicy(Qt::NoFocus);
    QPalette p = palette();
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    setPalette(p);
    for (const Timeframe &tf : timeframes)
        addItem(QString::fromLatin1(tf.name));
    // activated is emitted for user picks only, so setCurrent() cannot call back into onChosen.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (onChosen)
            onChosen(itemText(index));
    });
}

void TimeframeChooser::setCurrent(const QString &tf)
{
    const int index = findText(tf);
    // An unknown text gives -1 and leaves the selection as it was.
    if (index >= 0 && index != currentIndex())
        setCurrentIndex(index);
}
