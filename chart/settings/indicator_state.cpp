/*
 * Builds the chart settings page as one flat list and ties its controls to the live objects they
 * show. build has buildItemV2 make the row for each index; rows with a switch or a colour button
 * add a callback to mSyncs that reads the value back, and refresh runs them all. A user's change
 * goes first to the indicator, the window's record or the application data and then leads to
 * refresh, so controls that depend on one another stay in step. The index arithmetic in rowCount,
 * rowTop and buildItemV2 must agree.
 */
#include "chart/settings/indicator_state.h"

#include "core/all_translations.h"
#include "market/symbol.h"
#include "analysis/indicators/indicator.h"
#include "analysis/indicators/indicator_list.h"
#include "analysis/patterns/pattern.h"
#include "service/appdata.h"
#include "chart/menu/page_bar.h"
#include "chart/menu/page_rows.h"
#include "chart/settings/color_button.h"
#include "chart/settings/color_picker.h"
#include "chart/settings/indicator_param.h"
#include "chart/widgets/icon_font.h"
#include "chart/widgets/toggle_switch.h"
#include "chart/window/chart_window.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Plain text keeps a name that looks like markup from being rendered as such.
QLabel *label(const QString &content, const QFont &font, QWidget *parent)
{
    auto *l = new QLabel(content, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    return l;
}

constexpr int firstIndicatorRow = 4;

} // namespace

IndicatorState::IndicatorState(std::shared_ptr<Symbol> symbol, QWidget *parent)
    : QWidget(parent), rowStyle(boldPixelFont(18)), titleStyle(boldPixelFont(20)),
      mSymbol(std::move(symbol))
{
    setObjectName(QStringLiteral("indicatorSetting"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    build();
}

IndicatorState::~IndicatorState()
{
    dispose();
}

// Marks the settings for saving once; the destructor calls it too, so after an earlier explicit
// call the later one does nothing.
void IndicatorState::dispose()
{
    if (mDisposed)
        return;
    mDisposed = true;
    appData().mToSaveSetting = true;
}

// The constant 6 counts the three titles, the two bar colours and the all-patterns switch.
int IndicatorState::rowCount() const
{
    const int n = mSymbol ? int(indicatorsOf(*mSymbol).size()) : 0;
    // Every pattern of the table has its row, the first one too.
    return n + int(PATTERNS.size()) + 6;
}

// Adds up the heights of the bar and the rows above i. With 2 indicators the titles are rows 0, 3
// and 6, so row 4 starts 73 + 57 + 57 + 73 = 260 below the bar.
int IndicatorState::rowTop(int i, int indicatorCount)
{
    int top = PageBar::barHeight;
    for (int r = 0; r < i; ++r) {
        const bool title = r == 0 || r == 3 || r == indicatorCount + 4;
        top += (title ? titleRowHeight : rowHeight) + dividerHeight;
    }
    return top;
}

void IndicatorState::build()
{
    auto *bar = new PageBar(translated("caption", "setting"), this);
    connect(bar, &PageBar::backRequested, this, &IndicatorState::closeRequested);
    mRows = buildListPage(this, bar, rowCount(), [this](int i) { return buildItemV2(i); });
    refresh();
}

QWidget *IndicatorState::row(int i) const
{
    return i >= 0 && i < int(mRows.size()) ? mRows[std::size_t(i)] : nullptr;
}

// Maps a list index to its row. With n = 2, rows 4 and 5 are indicators 0 and 1, row 6 is the
// patterns title, row 7 the switch for all, and row 8 gives pattern 8 - 2 - 6 = 0. The tests run
// in rising order, and the later ones rely on those before them.
QWidget *IndicatorState::buildItemV2(int i)
{
    const int n = mSymbol ? int(indicatorsOf(*mSymbol).size()) : 0;
    if (i == 0)
        return titleRow(icon_glyph::palette, "bar_color", "bar_color");
    if (i == 1 || i == 2)
        return barColorRow(i == 1);
    if (i == 3)
        return titleRow(icon_glyph::barChart, "indicators", "indicator");
    // Without a symbol n is 0, and rows 0 to 3 are already handled, so this test fails and
    // indicatorRow, which dereferences mSymbol, is not called.
    if (i < n + firstIndicatorRow)
        return indicatorRow(i - firstIndicatorRow);
    if (i == n + 4)
        return titleRow(icon_glyph::analytics, "patterns", "pattern");
    if (i == n + 5)
        return allPatternsRow();
    return patternRow(i - n - 6);
}

QWidget *IndicatorState::titleRow(char32_t icon, const char *captionKey, const char *msgKey)
{
    QHBoxLayout *layout = nullptr;
    QWidget *row = listRow(titleRowHeight, layout);
    auto *glyph = new QLabel(glyphText(icon), row);
    glyph->setTextFormat(Qt::PlainText);
    glyph->setFont(iconFont(28));
    QPalette tint = glyph->palette();
    tint.setColor(QPalette::WindowText, QColor(0xFF546E7A));
    glyph->setPalette(tint);
    layout->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch();
    texts->addWidget(label(translated("caption", captionKey), titleStyle, row));
    auto *subtitle = new QLabel(translated("msg", msgKey), row);
    subtitle->setTextFormat(Qt::PlainText);
    QFont plain = subtitle->font();
    plain.setPixelSize(14);
    subtitle->setFont(plain);
    texts->addWidget(subtitle);
    texts->addStretch();
    layout->addLayout(texts, 1);
    return row;
}

QWidget *IndicatorState::barColorRow(bool rising)
{
    QHBoxLayout *layout = nullptr;
    QWidget *row = listRow(rowHeight, layout);
    layout->addWidget(
        label(translated("msg", rising ? "up_bar_color" : "down_bar_color"), rowStyle, row), 1);
    auto *button = new ColorButton(row);
    layout->addWidget(button);
    mSyncs.push_back([button, rising] {
        button->setColor(rising ? appData().mUpBarColor : appData().mDownBarColor);
    });
    QPointer<IndicatorState> self(this);
    connect(button, &ColorButton::clicked, this, [this, self, rising] {
        const QColor current = rising ? appData().mUpBarColor : appData().mDownBarColor;
        // Only the falling-bar picker labels the shade with its code.
        ColorPicker::open(this, current, !rising, [self, rising](const QColor &shade) {
            // The colours belong to the application data, so the choice is kept even if the page
            // has closed; only the refresh needs the page.
            if (rising)
                appData().setUpBarColor(shade);
            else
                appData().setDownBarColor(shade);
            if (self)
                self->refresh();
        });
    });
    return row;
}

QWidget *IndicatorState::indicatorRow(int k)
{
    QHBoxLayout *layout = nullptr;
    QWidget *row = listRow(rowHeight, layout);
    Indicator *indicator = indicatorsOf(*mSymbol)[std::size_t(k)].get();
    auto *name = new QPushButton(indicator->mName, row);
    name->setObjectName(QStringLiteral("indicatorName"));
    name->setFlat(true);
    name->setFont(rowStyle);
    name->setCursor(Qt::PointingHandCursor);
    name->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; color: "
                                       "#1565C0; padding: 4px 0; }"));
    layout->addWidget(name, 1);
    auto *toggle = new ToggleSwitch(row);
    layout->addWidget(toggle);
    mSyncs.push_back([toggle, indicator] { toggle->showValue(indicator->mEnabled); });
    connect(toggle, &ToggleSwitch::toggled, this, [this, indicator](bool on) {
        indicator->enable(on);
        changed();
    });
    // The editor is given the name, not the pointer, and finds the indicator itself.
    const QString indicatorName = indicator->mName;
    connect(name, &QPushButton::clicked, this,
            [this, indicatorName] { IndicatorParam::open(indicatorName, mSymbol); });
    return row;
}

QWidget *IndicatorState::allPatternsRow()
{
    QHBoxLayout *layout = nullptr;
    QWidget *row = listRow(rowHeight, layout);
    layout->addWidget(label(translated("caption", "all"), rowStyle, row), 1);
    auto *toggle = new ToggleSwitch(row);
    layout->addWidget(toggle);
    mSyncs.push_back([this, toggle] {
        // The window can close while the page is open, so the record is fetched at each use;
        // without it the switch is off and disabled.
        const ChartWindowSetting *s = chartSetting();
        toggle->setEnabled(s != nullptr);
        toggle->showValue(s && s->useAllPatterns);
    });
    connect(toggle, &ToggleSwitch::toggled, this, [this](bool on) {
        if (ChartWindowSetting *s = chartSetting())
            s->useAllPatterns = on;
        changed();
    });
    return row;
}

QWidget *IndicatorState::patternRow(int j)
{
    QHBoxLayout *layout = nullptr;
    QWidget *row = listRow(rowHeight, layout);
    const Pattern &pattern = PATTERNS[std::size_t(j)];
    layout->addWidget(label(pattern.mName, rowStyle, row), 1);
    auto *toggle = new ToggleSwitch(row);
    layout->addWidget(toggle);
    const QString code = pattern.mCode;
    mSyncs.push_back([this, toggle, code] {
        const ChartWindowSetting *s = chartSetting();
        // While all patterns are on, each pattern's switch shows on and is disabled. Its own
        // choice in the record is not touched, so it shows again once the common switch is turned
        // off.
        const bool all = s && s->useAllPatterns;
        toggle->setEnabled(s && !all);
        toggle->showValue(all || (s && s->patternOn(code)));
    });
    connect(toggle, &ToggleSwitch::toggled, this, [this, code](bool on) {
        ChartWindowSetting *s = chartSetting();
        if (s && !s->useAllPatterns)
            s->setPattern(code, on);
        changed();
    });
    return row;
}

// The window is not asked to rebuild: it shows the change at its next paint. The layout is
// marked at once as well as when the page closes, so that a program that ends while the page
// is open keeps the choices too.
void IndicatorState::changed()
{
    appData().mToSaveSetting = true;
    refresh();
}

void IndicatorState::refresh()
{
    for (const auto &sync : mSyncs)
        sync();
}

// qobject_cast gives null for a null pointer or a window of another class, and isLive decides last
// whether the address of the record is handed out. The record is part of the window, so callers
// must not keep the pointer beyond the call they are in.
ChartWindowSetting *IndicatorState::chartSetting() const
{
    if (!mSymbol)
        return nullptr;
    auto *w = qobject_cast<ChartWindow *>(mSymbol->mWindow.data());
    return isLive(QPointer<ChartWindow>(w)) ? &w->setting : nullptr;
}
