/*
 * Lays a dimmed child widget over a whole window, with a panel of colour families and shades on
 * it, and hands the picked colour to a callback. open() builds and shows it; showFamily() rebuilds
 * the column of swatches for the constructor and for each click on a family. A click on a swatch
 * ends in finish(), which closes the picker and then runs the callback, while Escape or a press
 * beside the panel ends in dismiss(), which runs nothing. Both set mDone, so a swatch clicked
 * after that delivers no second colour.
 */
#include "chart/settings/color_picker.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <limits>

namespace {

// The panel sizes are upper limits in pixels: placePanel() shrinks the panel in a smaller window.
constexpr int panelWidth = 300;
constexpr int panelHeight = 440;
constexpr int familySize = 36;

ColorFamily family(const char *name, std::initializer_list<QRgb> shades)
{
    ColorFamily f{QString::fromLatin1(name), {}};
    for (QRgb rgb : shades)
        f.shades.emplace_back(QColor::fromRgb(rgb | 0xFF000000u));
    return f;
}

// Black text on light shades, white on dark ones.
QColor textOn(const QColor &fill)
{
    return fill.lightnessF() > 0.6 ? Qt::black : Qt::white;
}

QString swatchStyle(const QColor &fill, bool round, bool chosen)
{
    // The first arg() call fills %1 to %3 together, the second puts the radius into %4. Half of
    // familySize, 18, turns the 36-pixel square button into a circle.
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: %3; border-radius: %4px; }")
        .arg(fill.name(), textOn(fill).name(),
             chosen ? QStringLiteral("3px solid #212121") : QStringLiteral("1px solid #BDBDBD"))
        .arg(round ? familySize / 2 : 4);
}

} // namespace

int ColorPicker::familyOf(const QColor &colour)
{
    // Most colours of the indicators are no shade of the palette: they open beside the
    // shades that look most like them.
    int nearest = 0;
    // Starts above any possible distance, so the first shade compared always becomes the nearest
    // so far.
    int best = std::numeric_limits<int>::max();
    for (int f = 0; f < int(families().size()); ++f) {
        for (const QColor &shade : families()[f].shades) {
            const int dr = shade.red() - colour.red();
            const int dg = shade.green() - colour.green();
            const int db = shade.blue() - colour.blue();
            // The squared distance orders the shades as the true one would, without a root; its
            // maximum, 3 * 255 * 255 = 195075, fits an int. Pure red FF0000 is 6354 from D32F2F in
            // red and 6451 from D84315 in deep orange, so it opens on red.
            const int distance = dr * dr + dg * dg + db * db;
            if (distance == 0)
                return f;
            // Strictly less, so on a tie the earlier family wins.
            if (distance < best) {
                best = distance;
                nearest = f;
            }
        }
    }
    return nearest;
}

const std::vector<ColorFamily> &ColorPicker::families()
{
    // Built once, on the first call. The position in this list is the family number used by
    // showFamily(), familyOf() and mFamily, and it sets the order of the buttons. Each family
    // needs at least one shade, since buildFamilies() reads the one at size / 2: the sixth of ten,
    // and black in the last family.
    static const std::vector<ColorFamily> all = {
        family("red", {0xFFEBEE, 0xFFCDD2, 0xEF9A9A, 0xE57373, 0xEF5350, 0xF44336, 0xE53935,
                       0xD32F2F, 0xC62828, 0xB71C1C}),
        family("pink", {0xFCE4EC, 0xF8BBD0, 0xF48FB1, 0xF06292, 0xEC407A, 0xE91E63, 0xD81B60,
                        0xC2185B, 0xAD1457, 0x880E4F}),
        family("purple", {0xF3E5F5, 0xE1BEE7, 0xCE93D8, 0xBA68C8, 0xAB47BC, 0x9C27B0, 0x8E24AA,
                          0x7B1FA2, 0x6A1B9A, 0x4A148C}),
        family("deep purple", {0xEDE7F6, 0xD1C4E9, 0xB39DDB, 0x9575CD, 0x7E57C2, 0x673AB7, 0x5E35B1,
                               0x512DA8, 0x4527A0, 0x311B92}),
        family("indigo", {0xE8EAF6, 0xC5CAE9, 0x9FA8DA, 0x7986CB, 0x5C6BC0, 0x3F51B5, 0x3949AB,
                          0x303F9F, 0x283593, 0x1A237E}),
        family("blue", {0xE3F2FD, 0xBBDEFB, 0x90CAF9, 0x64B5F6, 0x42A5F5, 0x2196F3, 0x1E88E5,
                        0x1976D2, 0x1565C0, 0x0D47A1}),
        family("light blue", {0xE1F5FE, 0xB3E5FC, 0x81D4FA, 0x4FC3F7, 0x29B6F6, 0x03A9F4, 0x039BE5,
                              0x0288D1, 0x0277BD, 0x01579B}),
        family("cyan", {0xE0F7FA, 0xB2EBF2, 0x80DEEA, 0x4DD0E1, 0x26C6DA, 0x00BCD4, 0x00ACC1,
                        0x0097A7, 0x00838F, 0x006064}),
        family("teal", {0xE0F2F1, 0xB2DFDB, 0x80CBC4, 0x4DB6AC, 0x26A69A, 0x009688, 0x00897B,
                        0x00796B, 0x00695C, 0x004D40}),
        family("green", {0xE8F5E9, 0xC8E6C9, 0xA5D6A7, 0x81C784, 0x66BB6A, 0x4CAF50, 0x43A047,
                         0x388E3C, 0x2E7D32, 0x1B5E20}),
        family("light green", {0xF1F8E9, 0xDCEDC8, 0xC5E1A5, 0xAED581, 0x9CCC65, 0x8BC34A, 0x7CB342,
                               0x689F38, 0x558B2F, 0x33691E}),
        family("lime", {0xF9FBE7, 0xF0F4C3, 0xE6EE9C, 0xDCE775, 0xD4E157, 0xCDDC39, 0xC0CA33,
                        0xAFB42B, 0x9E9D24, 0x827717}),
        family("yellow", {0xFFFDE7, 0xFFF9C4, 0xFFF59D, 0xFFF176, 0xFFEE58, 0xFFEB3B, 0xFDD835,
                          0xFBC02D, 0xF9A825, 0xF57F17}),
        family("amber", {0xFFF8E1, 0xFFECB3, 0xFFE082, 0xFFD54F, 0xFFCA28, 0xFFC107, 0xFFB300,
                         0xFFA000, 0xFF8F00, 0xFF6F00}),
        family("orange", {0xFFF3E0, 0xFFE0B2, 0xFFCC80, 0xFFB74D, 0xFFA726, 0xFF9800, 0xFB8C00,
                          0xF57C00, 0xEF6C00, 0xE65100}),
        family("deep orange", {0xFBE9E7, 0xFFCCBC, 0xFFAB91, 0xFF8A65, 0xFF7043, 0xFF5722, 0xF4511E,
                               0xE64A19, 0xD84315, 0xBF360C}),
        family("brown", {0xEFEBE9, 0xD7CCC8, 0xBCAAA4, 0xA1887F, 0x8D6E63, 0x795548, 0x6D4C41,
                         0x5D4037, 0x4E342E, 0x3E2723}),
        family("grey", {0xFAFAFA, 0xF5F5F5, 0xEEEEEE, 0xE0E0E0, 0xBDBDBD, 0x9E9E9E, 0x757575,
                        0x616161, 0x424242, 0x212121}),
        family("blue grey", {0xECEFF1, 0xCFD8DC, 0xB0BEC5, 0x90A4AE, 0x78909C, 0x607D8B, 0x546E7A,
                             0x455A64, 0x37474F, 0x263238}),
        family("black and white", {0xFFFFFF, 0x000000}),
    };
    return all;
}

ColorPicker *ColorPicker::open(QWidget *context, const QColor &current, bool showCode,
                               std::function<void(const QColor &)> onPicked)
{
    // Without a context there is no window to cover: the result is null and onPicked is never
    // called.
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    auto *picker = new ColorPicker(window, current, showCode, std::move(onPicked));
    picker->show();
    picker->raise();
    // Without the focus, Escape would not reach keyPressEvent().
    picker->setFocus();
    return picker;
}

// The order of the steps matters: buildFamilies() adds to the panel's layout, so that must exist,
// and showFamily() inserts into mShades. The families are added before the shades and so stand to
// their left in a left-to-right layout.
ColorPicker::ColorPicker(QWidget *window, const QColor &current, bool showCode,
                         std::function<void(const QColor &)> onPicked)
    : QWidget(window), mCurrent(current), mShowCode(showCode), mOnPicked(std::move(onPicked)),
      mPanel(new QWidget(this)), mShades(nullptr)
{
    setObjectName(QStringLiteral("colorPicker"));
    // The picker frees itself after close(). Qt defers that deletion to the event loop, so the
    // object still exists while finish() runs to its end.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    // A child widget does not follow the size of its parent by itself; eventFilter() does that
    // from the window's resize events.
    window->installEventFilter(this);
    // The panel fills its own background from the Window colour of its palette; otherwise the
    // dimming of paintEvent() would show through between the buttons.
    mPanel->setAutoFillBackground(true);
    QPalette white = mPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    mPanel->setPalette(white);
    auto *layout = new QHBoxLayout(mPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildFamilies();
    auto *shades = new QWidget(mPanel);
    mShades = new QVBoxLayout(shades);
    mShades->setContentsMargins(8, 8, 8, 8);
    mShades->setSpacing(2);
    // The stretch takes the spare height below the swatches. They are inserted by index ahead of
    // it, so it stays last.
    mShades->addStretch();
    layout->addWidget(shades, 1);
    // The picker starts on the family that holds the current colour.
    mFamily = familyOf(current);
    showFamily(mFamily);
    placePanel();
}

void ColorPicker::buildFamilies()
{
    auto *scroll = new QScrollArea(mPanel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 36 + 28 = 64 pixels: the button, two margins of 8, and 12 left over beside them.
    scroll->setFixedWidth(familySize + 28);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    for (int f = 0; f < int(families().size()); ++f) {
        const ColorFamily &fam = families()[f];
        auto *button = new QPushButton(list);
        button->setObjectName(QStringLiteral("family"));
        button->setToolTip(fam.name);
        button->setFixedSize(familySize, familySize);
        // A family shows its middle shade.
        button->setStyleSheet(swatchStyle(fam.shades[fam.shades.size() / 2], true, false));
        // f is captured by value, as the loop variable is gone when the click comes.
        connect(button, &QPushButton::clicked, this, [this, f] { showFamily(f); });
        column->addWidget(button);
    }
    // Set once the list has its layout and buttons, as QScrollArea asks; the scroll area then owns
    // the list, which was created without a parent.
    scroll->setWidget(list);
    static_cast<QHBoxLayout *>(mPanel->layout())->addWidget(scroll);
}

void ColorPicker::showFamily(int index)
{
    // An index outside the palette leaves the shown family as it is.
    if (index < 0 || index >= int(families().size()))
        return;
    mFamily = index;
    for (QAbstractButton *old : mShadeButtons) {
        mShades->removeWidget(old);
        // Hidden at once, because deleteLater() acts only when control is back in the event loop
        // and the old swatch would stay visible until then.
        old->hide();
        old->deleteLater();
    }
    mShadeButtons.clear();
    if (mCurrentButton) {
        mShades->removeWidget(mCurrentButton);
        mCurrentButton->hide();
        mCurrentButton->deleteLater();
        // Reset so that currentButton() does not return a dying button when the new family holds
        // the current colour.
        mCurrentButton = nullptr;
    }
    const ColorFamily &fam = families()[index];
    bool currentShown = false;
    for (int s = 0; s < int(fam.shades.size()); ++s) {
        const QColor shade = fam.shades[s];
        // rgb() leaves out the alpha, so a translucent current colour counts as the shade with the
        // same red, green and blue.
        const bool chosen = shade.rgb() == mCurrent.rgb();
        currentShown = currentShown || chosen;
        QAbstractButton *button = swatch(shade, chosen);
        button->setObjectName(QStringLiteral("shade"));
        connect(button, &QAbstractButton::clicked, this, [this, s] { pick(s); });
        mShades->insertWidget(s, button);
        mShadeButtons.push_back(button);
    }
    // A colour that is none of these shades still shows, first, as the one in use.
    if (!currentShown && mCurrent.isValid()) {
        mCurrentButton = swatch(mCurrent, true);
        mCurrentButton->setObjectName(QStringLiteral("currentShade"));
        // This colour has no index among the shades, so the click goes to finish() directly and
        // makes the mDone test that pick() makes for the others.
        connect(mCurrentButton, &QAbstractButton::clicked, this, [this] {
            if (!mDone)
                finish(mCurrent);
        });
        // Inserted after the loop, which relies on layout position s for shade s. From here shade
        // s stands at position s + 1, while mShadeButtons still holds it at s.
        mShades->insertWidget(0, mCurrentButton);
    }
}

QAbstractButton *ColorPicker::swatch(const QColor &fill, bool chosen)
{
    // Gets the widget of the shade column as its parent; placing it in the layout is left to the
    // caller.
    auto *button = new QPushButton(mShades->parentWidget());
    button->setFixedHeight(36);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setStyleSheet(swatchStyle(fill, false, chosen));
    if (chosen && mShowCode)
        button->setText(fill.name(QColor::HexRgb).toUpper());
    return button;
}

void ColorPicker::pick(int shade)
{
    const auto &shades = families()[mFamily].shades;
    // The index refers to the family shown now. The picker outlives its close() for a moment, so a
    // late call must be turned away by mDone.
    if (mDone || shade < 0 || shade >= int(shades.size()))
        return;
    finish(shades[shade]);
}

void ColorPicker::finish(const QColor &picked)
{
    mDone = true;
    // Closed first: what the owner does with the colour may rebuild the page under it.
    auto onPicked = std::move(mOnPicked);
    // The callback now sits in a local variable, out of reach of whatever happens to the picker
    // from here on.
    close();
    // An empty function is allowed: the picker then just closes.
    if (onPicked)
        onPicked(picked);
}

void ColorPicker::dismiss()
{
    // mOnPicked stays uncalled, and a later pick() returns early.
    mDone = true;
    close();
}

QRect ColorPicker::panelGeometry() const
{
    return mPanel->geometry();
}

void ColorPicker::placePanel()
{
    // Keeps 8 pixels free on each side: a window 280 wide gives a panel of 264 at x = 8, one 1000
    // wide gives 300 at x = 350. Under 16 pixels the size would turn negative, hence the max()
    // below.
    const int w = std::min(panelWidth, width() - 16);
    const int h = std::min(panelHeight, height() - 16);
    mPanel->setGeometry((width() - w) / 2, (height() - h) / 2, std::max(0, w), std::max(0, h));
}

bool ColorPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placePanel();
    }
    // The event is only observed, not consumed, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ColorPicker::mousePressEvent(QMouseEvent *event)
{
    // A press on a bare part of the panel, such as the gap between two swatches, is passed up to
    // this widget too and must not close it. The base handler is not called, since it would ignore
    // the press and let it travel on to the window underneath.
    if (!mPanel->geometry().contains(event->position().toPoint()))
        dismiss();
}

void ColorPicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        dismiss();
    else
        QWidget::keyPressEvent(event);
}

void ColorPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Black at 138 of 255, about 54 percent. The panel is a child and is painted afterwards, so it
    // is not dimmed.
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}
