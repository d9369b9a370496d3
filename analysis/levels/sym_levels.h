#pragma once
#include "analysis/levels/sym_tf.h"

#include <QString>

#include <array>
#include <map>
#include <memory>
#include <vector>

class Symbol;

// The levels engine of one code, shared by every chart window that shows it: eleven bar sets,
// one per timeframe, fed with the code's new one-minute bars and rebuilt from its bar files
// whenever the bars fed last can no longer be found among the instrument's.
class SymLevels
{
public:
    // The timeframes of the sets, in the order every walk over them follows.
    static constexpr std::array<int, 11> kTimeframes{1, 3, 5, 10, 15, 30, 60, 120, 240, 1440, 7200};
    // Tails of the bar files read by a rebuild: 2,000 one-minute and 96,000 fifteen-minute
    // records.
    static constexpr qint64 kMinuteTail = 56000;
    static constexpr qint64 kFifteenTail = 2688000;

    explicit SymLevels(QString name);

    QString mName;
    std::map<int, std::unique_ptr<SymTF>> mTFs; // keyed by minutes; empty until the first load

    // The levels of a timeframe (minutes), neither sorted nor free of repeats. Throws when a
    // bar file the rebuild needs cannot be read.
    [[nodiscard]] std::vector<double> getLevels(int tf);
    // -1: no instrument of the code with bars; 0: nothing new; 1: the sets were fed or rebuilt.
    int loadData();
    void updateIndicators();
    void resetIndicators();

private:
    [[nodiscard]] std::shared_ptr<Symbol> findSymbol() const;
    [[nodiscard]] SymTF *set(int tf) const;
    void createSets();
    void clearCachedLevels();
    [[nodiscard]] static std::vector<Bar> newMinuteBars(const std::vector<Bar> &minutes,
                                                        qint64 last);
    [[nodiscard]] std::vector<Bar> readMinuteFile() const;
    [[nodiscard]] std::vector<Bar> readFifteenFile() const;
    void feedMinutes(const std::vector<Bar> &fresh, bool rebuilt, bool isFx);
    void feedFifteen(const std::vector<Bar> &bars, bool isFx);
    void crossCheck(const QString &code);
    void addRunLevels(const SymTF &s, std::vector<double> &levels) const;
    void searchOtherTimeframes(int j, std::vector<double> &levels) const;
    void addAverageLevel(std::vector<double> &levels) const;
};
