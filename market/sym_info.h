#pragma once
#include <QString>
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

// The last line of the file at path whose code is exactly code. Reads line by line; a line
// that is not valid UTF-8 ends the reading.
[[nodiscard]] std::optional<SymInfoLine> findSymInfo(const QString &path, const QString &code);
