#pragma once
#include <QFont>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class Symbol;
struct ChartWindowSetting;

// The view of the chart settings page: a list of title rows, the two bar colours, one row per
// indicator and one per candlestick pattern, rebuilt from the live objects after every change.
class IndicatorState : public QWidget
{
    Q_OBJECT
public:
    static constexpr int titleRowHeight = 72;
    static constexpr int rowHeight = 56;
    static constexpr int dividerHeight = 1;

    IndicatorState(std::shared_ptr<Symbol> symbol, QWidget *parent = nullptr);
    ~IndicatorState() override;

    const QFont rowStyle;
    const QFont titleStyle;

    // Rows: 3 of bar colours, one title and n indicators, one title, the all-patterns switch
    // and m patterns.
    [[nodiscard]] int rowCount() const;
    [[nodiscard]] QWidget *buildItemV2(int i);
    [[nodiscard]] QWidget *row(int i) const;
    // The top of row i in the page, the page's bar included, before any scrolling.
    [[nodiscard]] static int rowTop(int i, int indicatorCount);
    // Re-reads every control from the live objects.
    void refresh();
    // The record of the window that owns the symbol; null once that window has closed.
    [[nodiscard]] ChartWindowSetting *chartSetting() const;
    [[nodiscard]] const std::shared_ptr<Symbol> &symbol() const { return mSymbol; }
    void dispose();

Q_SIGNALS:
    void closeRequested();

private:
    void build();
    [[nodiscard]] QWidget *titleRow(char32_t icon, const char *captionKey, const char *msgKey);
    [[nodiscard]] QWidget *barColorRow(bool rising);
    [[nodiscard]] QWidget *indicatorRow(int k);
    [[nodiscard]] QWidget *allPatternsRow();
    [[nodiscard]] QWidget *patternRow(int j);
    void changed();

    std::shared_ptr<Symbol> mSymbol;
    std::vector<QWidget *> mRows;
    std::vector<std::function<void()>> mSyncs;
    bool mDisposed = false;
};
