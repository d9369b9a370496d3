#pragma once
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

// One colour family of the palette with its shades, lightest first.
struct ColorFamily
{
    QString name;
    std::vector<QColor> shades;
};

// The modal colour picker of the settings pages: the material colour families down one side,
// the shades of the chosen family beside them. A tap on a family shows its shades; a tap on a
// shade picks it and closes the picker; a tap outside the picker closes it without a change.
// It lies over the whole window it opens in, so nothing under it takes input meanwhile.
class ColorPicker : public QWidget
{
    Q_OBJECT
public:
    // Opens over the window of context, on the family of current (the nearest one when no
    // shade is current itself); with showCode the chosen shade is labelled with its
    // hexadecimal code.
    static ColorPicker *open(QWidget *context, const QColor &current, bool showCode,
                             std::function<void(const QColor &)> onPicked);
    // The material colour families, then black and white.
    [[nodiscard]] static const std::vector<ColorFamily> &families();
    // The first family that holds the colour; else the family of the nearest shade.
    [[nodiscard]] static int familyOf(const QColor &colour);

    [[nodiscard]] int shownFamily() const { return mFamily; }
    void showFamily(int index);
    // What a tap on shade i of the shown family does.
    void pick(int shade);
    void dismiss();
    [[nodiscard]] std::vector<QAbstractButton *> shadeButtons() const { return mShadeButtons; }
    // The swatch of the current colour above the shades, while the shown family lacks it;
    // a tap keeps the colour.
    [[nodiscard]] QAbstractButton *currentButton() const { return mCurrentButton; }
    [[nodiscard]] QRect panelGeometry() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ColorPicker(QWidget *window, const QColor &current, bool showCode,
                std::function<void(const QColor &)> onPicked);
    void buildFamilies();
    void placePanel();
    void finish(const QColor &picked);
    QAbstractButton *swatch(const QColor &fill, bool chosen);

    QColor mCurrent;
    bool mShowCode;
    std::function<void(const QColor &)> mOnPicked;
    int mFamily = 0;
    QWidget *mPanel;
    QVBoxLayout *mShades;
    std::vector<QAbstractButton *> mShadeButtons;
    QAbstractButton *mCurrentButton = nullptr;
    bool mDone = false;
};
