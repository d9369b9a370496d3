#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// One line of the "syminfo" file: code (a world-market code with its leading "1"), full name,
// short name, sub-information and extra text, separated by "," without quoting.
struct SymInfoLine
{
    QString code;
    QString fullName;
    QString shortName;
    QString subInfo;
    QString extraInfo;

    // A line of five fields, or of six when the full name held a comma; none otherwise.
    [[nodiscard]] static std::optional<SymInfoLine> parse(QStringView line);
};

// What a "syminfo" file of a few thousand codes needs, several times over: a larger file, or one
// of more lines, is no file of symbol descriptions and is not read beyond the bound.
inline constexpr qsizetype kSymInfoCap = qsizetype(2) * 1024 * 1024;
inline constexpr qsizetype kSymInfoLines = 20000;

// The lines of a "syminfo" file as far as they could be read: a line may end in "\n", "\r\n" or
// "\r". The reading stops at the first line that is not valid UTF-8 and after kSymInfoLines
// lines; error then says why, as it does for a file that is missing, cannot be opened or is
// larger than kSymInfoCap (lines stays empty then).
struct SymInfoFile
{
    QStringList lines;
    QString error;
};
[[nodiscard]] SymInfoFile readSymInfoFile(const QString &path);

// The last line of the file at path whose code is exactly code. Reads line by line; a line
// that is not valid UTF-8 ends the reading.
[[nodiscard]] std::optional<SymInfoLine> findSymInfo(const QString &path, const QString &code);
