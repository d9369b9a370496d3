#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class Symbol;

// The fourteen groups of the symbol directory, in page order.
enum class SymGroup {
    VnIndicesFutures,
    WorldIndices,
    UsStocks,
    UkStocks,
    DeStocks,
    FrStocks,
    HkStocks,
    CoveredWarrants,
    VnEtf,
    VnStocks,
    Forex,
    Crypto,
    Commodities,
    Treasury,
};
inline constexpr int kSymGroupCount = 14;

// The symbol directory's lists: the codes of every group but the local stocks, which are
// window-less instruments read from the "syminfo" file.
struct SymInfoGroups
{
    SymInfoGroups();
    ~SymInfoGroups();
    SymInfoGroups(SymInfoGroups &&) noexcept;
    SymInfoGroups &operator=(SymInfoGroups &&) noexcept;

    std::array<QStringList, kSymGroupCount> codes;
    std::vector<std::unique_ptr<Symbol>> stocks;
    // Why the "syminfo" file could not be read whole; "" when it was.
    QString symInfoError;

    [[nodiscard]] const QStringList &of(SymGroup group) const
    {
        return codes[static_cast<int>(group)];
    }
    // Entries of a group: its codes, or the stock records for the local stocks.
    [[nodiscard]] qsizetype count(SymGroup group) const;
};

// What a standard base-10 integer parse accepts: digits with an optional leading sign,
// blanks around them ignored.
[[nodiscard]] bool isDecimalInteger(QStringView text);

// The group of a world-market code (without its leading "1"), none for a code of fewer than
// four characters.
[[nodiscard]] std::optional<SymGroup> worldCodeGroup(const QString &code);
// The group of a local code; none for a code the world list also holds, for short codes and
// for "VNXAll" (the local stocks come from the "syminfo" file instead).
[[nodiscard]] std::optional<SymGroup> localCodeGroup(const QString &code,
                                                     const QStringList &worldCodes);
// A covered warrant: "C", a three-letter underlying, four digits.
[[nodiscard]] bool isCoveredWarrant(const QString &code);
// Warrant order: by "C" and underlying ascending, then the higher number first.
[[nodiscard]] bool warrantBefore(const QString &a, const QString &b);
// The underlying of a covered warrant: its characters 2 to 4.
[[nodiscard]] QString warrantUnderlying(const QString &code);

// A local stock record from one "syminfo" line of four or more fields; none for a shorter line.
[[nodiscard]] std::unique_ptr<Symbol> stockRecord(const QString &line);

// Sorts the two symbol lists and the "syminfo" file at symInfoPath into the groups. A file that
// is missing or cannot be read whole leaves the stocks read so far and says why.
[[nodiscard]] SymInfoGroups groupSymbols(const QStringList &localCodes,
                                         const QStringList &worldCodes, const QString &symInfoPath);

// The letters of the stock index, "A" to "Z": every letter a stock code can begin with.
inline const QStringList ALPHABETS = {
    QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
    QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G"), QStringLiteral("H"),
    QStringLiteral("I"), QStringLiteral("J"), QStringLiteral("K"), QStringLiteral("L"),
    QStringLiteral("M"), QStringLiteral("N"), QStringLiteral("O"), QStringLiteral("P"),
    QStringLiteral("Q"), QStringLiteral("R"), QStringLiteral("S"), QStringLiteral("T"),
    QStringLiteral("U"), QStringLiteral("V"), QStringLiteral("W"), QStringLiteral("X"),
    QStringLiteral("Y"), QStringLiteral("Z")};
