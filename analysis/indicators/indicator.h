#pragma once
#include "market/indicator_host.h"
#include "analysis/values/averages.h"

#include <QLineF>
#include <QString>
#include <QtGlobal>

#include <exception>
#include <initializer_list>
#include <limits>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QPainter;
class QRectF;

// A 32-bit ARGB colour parameter.
struct IndicatorColor
{
    quint32 argb = 0;
    friend bool operator==(IndicatorColor, IndicatorColor) = default;
};

// A parameter value: none, a colour, a whole number or a real number.
using ParamValue = std::variant<std::monostate, IndicatorColor, qint64, double>;

// (min, max) of what an indicator draws over a range of bars.
using MinMax = std::pair<double, double>;

inline constexpr double kMaxDouble = std::numeric_limits<double>::max();

// Whole-number parameters count bars and are held in an int. A count of one bar averages,
// spreads or compares nothing, and no bar list comes near kMaxWholeParam, so a larger number
// (a damaged stored setting) is no period: taken, it would wrap around or pad a value list out
// to gigabytes.
inline constexpr qint64 kMinWholeParam = 2;
inline constexpr qint64 kMaxWholeParam = 1000000;

// The values one number parameter takes: the rule of the parameter editor for a typed number
// and of every reader of stored settings, so that nothing stored can hold what the editor
// refuses. A whole parameter takes whole numbers from kMinWholeParam to `highest`, a real one
// any number above 0 up to `highest`.
struct ParamRange
{
    bool whole = true;
    double highest = double(kMaxWholeParam);

    [[nodiscard]] static ParamRange wholeNumbers() { return {}; }
    [[nodiscard]] static ParamRange realNumbers(double highest) { return {false, highest}; }
    // Whether the number lies in the range (for a whole parameter, before it is rounded).
    [[nodiscard]] bool contains(double v) const;
    // The value as the parameter holds it; none for one of another kind or outside the range.
    [[nodiscard]] std::optional<qint64> wholeOf(const ParamValue &value) const;
    [[nodiscard]] std::optional<double> realOf(const ParamValue &value) const;
};

// The base of the sixteen technical indicators of an instrument: the switch,
// the name, the main colour and period, the bars they read, the parameter
// protocol by index and the drawing contract with the chart painters.
class Indicator
{
public:
    Indicator() = default;
    virtual ~Indicator() = default;
    Indicator(const Indicator &) = delete;
    Indicator &operator=(const Indicator &) = delete;

    bool mEnabled = false;
    QString mName;
    IndicatorColor mColor{0xFF795548};
    int mPeriod = 20;
    IndicatorHost *mSymbol = nullptr;
    BarSet *mSymTF = nullptr;

    // The label at the top left of the indicator's pane.
    [[nodiscard]] virtual QString getFullName() const { return {}; }
    // Empties the values, so that the next update computes from the first bar.
    virtual void resetData() {}
    // Empties them and gives their room back.
    virtual void releaseData() { resetData(); }
    // The lists of values it keeps, an entry a bar, with those of the indicators it owns: the
    // lists a long history makes room for ahead of time.
    [[nodiscard]] virtual std::vector<Values *> valueLists() { return {}; }
    virtual void setSymbol(IndicatorHost *symbol) { mSymbol = symbol; }
    // Changes parameter `index`; a value of the wrong kind, a number outside the
    // parameter's range and an unknown index are ignored.
    virtual void setParam(int index, const ParamValue &value);
    [[nodiscard]] virtual ParamValue getParam(int index) const;
    // The values number parameter `index` takes; none for a colour and an unknown index. A
    // parameter held as a whole number counts bars; the indicators with real parameters say
    // how far these go.
    [[nodiscard]] virtual std::optional<ParamRange> paramRange(int index) const;
    // Brings the values up to the current bars, resuming at the last stored
    // position; false when off or when there are too few bars.
    virtual bool updateData() { return false; }
    // Paints into the pane `rect`, or over the price area with its price scale
    // fMin (bottom) to fMax (top). The base paints the pane frame.
    virtual void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
                      double fMax = -kMaxDouble);
    [[nodiscard]] virtual bool usePriceWindow() const = 0;
    [[nodiscard]] virtual int getParamCount() const { return 2; }
    // The range the indicator draws over bars first .. first + count - 1; the
    // base widens nothing.
    [[nodiscard]] virtual MinMax getMinMax(qint64 first, int count) const;
    virtual bool setPeriod(int period);

    // Switches the indicator; false when it already was so. Switching on
    // brings the values up to date, switching off keeps them.
    bool enable(bool on);
    // The bars of the bound bar set when there is one, else the instrument's.
    [[nodiscard]] const std::vector<Bar> &getBars() const;
    // The closes of those bars, one a bar, held by the bars' holder for all its indicators.
    [[nodiscard]] const std::vector<double> &getCloses() const;
    // Their bodies (close - open), held likewise.
    [[nodiscard]] const std::vector<double> &getBodies() const;
    // Their highs and lows, side by side, held likewise.
    [[nodiscard]] const std::vector<HighLow> &getHighLows() const;
    // Their true ranges, held likewise.
    [[nodiscard]] const std::vector<double> &getTrueRanges() const;
    [[nodiscard]] double getPixPerBar() const;
    [[nodiscard]] double getPX1() const;
    // Scale texts and value tags in the column right of a pane.
    void drawLabel(QPainter &canvas, const QRectF &rect, double min, double max,
                   const std::vector<double> &values, bool bRSI = false,
                   std::optional<double> line = std::nullopt) const;
    void setSymTF(BarSet *set);

protected:
    // The instrument's own indicator that computes what `inner`, an indicator this one owns,
    // would: of its kind, switched on, with its period and on its bars. Its values then stand
    // for the inner one's, computed and held once for both. None when there is no such one.
    template<class T> [[nodiscard]] T *twinOf(const T &inner) const
    {
        if (!mSymbol)
            return nullptr;
        auto *twin = dynamic_cast<T *>(mSymbol->getIndicator(inner.mName));
        if (!twin || twin == &inner || !twin->mEnabled || twin->mPeriod != inner.mPeriod
            || &twin->getBars() != &inner.getBars())
            return nullptr;
        return twin;
    }
    // Brings `inner` up to the bars, or lets its lists go while a twin's stand for them. The
    // twin itself is brought up by the instrument, as all its indicators are: updated once more
    // here, it would compute its last entry again from where it resumes, which can differ from
    // the value computed in line (a rolling sum is taken afresh there).
    template<class T> void updateInner(T &inner)
    {
        if (twinOf(inner))
            inner.releaseData();
        else
            inner.updateData();
    }
    // The indicator whose values stand for `inner`'s: its twin, else `inner`, brought up to the
    // bars first when it let its lists go for a twin that has since been switched off or set
    // apart.
    template<class T> [[nodiscard]] const T &innerValues(T &inner) const
    {
        if (const T *twin = twinOf(inner))
            return *twin;
        if (inner.mValues.size() != getBars().size())
            inner.updateData();
        return inner;
    }

    // The vertical scale of a pane over the range min .. max.
    struct PaneScale
    {
        double top = 0.0, bottom = 0.0, min = 0.0, max = 0.0, s = 0.0;
        [[nodiscard]] double y(double v) const { return bottom - (v - min) * s; }
    };

    // Segments of one pen, collected while drawing and painted at once.
    struct Stroke
    {
        IndicatorColor color;
        double width = 1.0;
        std::vector<QLineF> lines;
    };

    // Runs one update or draw step so that an error ends only that step.
    template <class Step>
    bool guarded(const char *what, Step &&step) const noexcept
    {
        try {
            step();
            return true;
        } catch (const std::exception &e) {
            logFailure(what, e.what());
        } catch (...) {
            logFailure(what, "unknown error");
        }
        return false;
    }
    void logFailure(const char *what, const char *error) const;

    // Stores a changed number parameter and recomputes from the first bar.
    template <class T>
    void changeAndRecompute(T &field, T value)
    {
        if (field == value)
            return;
        field = value;
        resetData();
        updateData();
    }
    // The period rule of the classes whose main period is parameter 1.
    bool changePeriod(int period);

    // Number of visible bars of a value list of `size` entries from the
    // first visible bar on.
    [[nodiscard]] int visibleCount(std::size_t size, int count) const;
    [[nodiscard]] qint64 firstVisible() const;
    [[nodiscard]] double barX(int i) const { return i * getPixPerBar() + getPX1(); }
    // The pane's scale over min .. max, widened by a twentieth at each end.
    [[nodiscard]] static PaneScale paneScale(const QRectF &rect, double min, double max);
    // The price-area scale given by the price pane.
    [[nodiscard]] static PaneScale priceScale(const QRectF &rect, double fMin, double fMax);
    // Adds the crosshair value (when the crosshair lies inside the pane) to
    // the tags and draws the scale texts and tags.
    void drawPaneTags(QPainter &canvas, const QRectF &rect, const PaneScale &scale,
                      std::vector<double> tags, bool bRSI = false,
                      std::optional<double> line = std::nullopt) const;
    // The pane's scale over the visible values of the lists that a line drawn from bar
    // `from` on shows.
    [[nodiscard]] PaneScale visibleScale(const QRectF &rect,
                                         std::initializer_list<const Values *> lists,
                                         qint64 first, int count, qint64 from = 0) const;
    // The segment of visible step i, from v1 at bar i to v2 at bar i + 1.
    void addSegment(Stroke &stroke, const PaneScale &scale, int i, double v1, double v2) const;
    // The segment of visible step i from bar k to bar k + 1 of `values`, when both hold one:
    // a bar whose inputs are not all there yet has none, and no line reaches it.
    void addSegment(Stroke &stroke, const PaneScale &scale, int i, const Values &values,
                    std::size_t k) const;
    static void paint(QPainter &canvas, const std::vector<Stroke> &strokes);
    // A pane of one line of values, with segments starting at bar `from` or
    // later and tags for the last visible value and the crosshair. Gives the
    // pane's scale.
    PaneScale drawPaneLine(QPainter &canvas, const QRectF &rect, int count, const Values &values,
                           qint64 from, double width, bool bRSI = false,
                           std::optional<double> line = std::nullopt);
    // The value of the last visible bar of a pane list.
    [[nodiscard]] static double lastVisible(const Values &values, qint64 first, int count);

    // Parameter `index` as the indicator takes it under its range; none for a value of
    // another kind or outside the range.
    [[nodiscard]] std::optional<qint64> wholeParam(int index, const ParamValue &value) const;
    [[nodiscard]] std::optional<double> realParam(int index, const ParamValue &value) const;
};

// Widens min and max by every value of `values` at indexes first .. first +
// count - 1 that holds one.
void takeIn(const Values &values, qint64 first, int count, double &min, double &max);

// Widens min and max by the values a line drawn from bar `from` on shows among the bars
// first .. first + count - 1: a bar that the line leaves out does not squeeze the pane.
void takeInFrom(const Values &values, qint64 from, qint64 first, int count, double &min,
                double &max);

// The lowest and highest value at indexes first .. first + count - 1; (largest
// finite double, its negative) when none holds one.
[[nodiscard]] MinMax valuesMinMax(const Values &values, qint64 first, int count);

[[nodiscard]] std::optional<IndicatorColor> paramColor(const ParamValue &value);

// The lists given, then those of the owned indicator.
[[nodiscard]] inline std::vector<Values *> withListsOf(std::vector<Values *> own, Indicator &inner)
{
    const std::vector<Values *> more = inner.valueLists();
    own.insert(own.end(), more.begin(), more.end());
    return own;
}

// True when the last entry holds a value: an update stored something.
[[nodiscard]] inline bool hasLastValue(const Values &values)
{
    return !values.empty() && values.back().hasValue();
}
