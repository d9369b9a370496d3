#include "market/sym_info.h"

#include <QFile>
#include <QStringDecoder>

std::optional<SymInfoLine> SymInfoLine::parse(QStringView line)
{
    QList<QStringView> fields = line.split(u',');
    if (fields.size() == 6) {
        // A comma inside the full name: its two pieces join again without one.
        return SymInfoLine{fields[0].trimmed().toString(),
                           (fields[1].toString() + fields[2].toString()).trimmed(),
                           fields[3].trimmed().toString(), fields[4].trimmed().toString(),
                           fields[5].trimmed().toString()};
    }
    if (fields.size() != 5)
        return std::nullopt;
    return SymInfoLine{fields[0].trimmed().toString(), fields[1].trimmed().toString(),
                       fields[2].trimmed().toString(), fields[3].trimmed().toString(),
                       fields[4].trimmed().toString()};
}

std::optional<SymInfoLine> findSymInfo(const QString &path, const QString &code)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<SymInfoLine> found;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine();
        const QString text = utf8.decode(raw);
        if (utf8.hasError())
            break;
        // A carriage return before the line feed, or alone, also ends a line.
        for (QStringView line : QStringView(text).split(u'\r')) {
            if (line.endsWith(u'\n'))
                line.chop(1);
            if (auto info = SymInfoLine::parse(line); info && info->code == code)
                found = std::move(info);
        }
    }
    return found;
}
