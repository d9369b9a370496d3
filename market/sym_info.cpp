/*
 * Reads the symbol description file in two stages: readSymInfoFile turns its bytes into bounded,
 * decoded lines and notes why it stopped early, and parse splits one line into trimmed fields.
 * findSymInfo runs both for a single code. Nothing is cached, so each lookup reads the file again.
 */
#include "market/sym_info.h"

#include <QFile>
#include <QStringDecoder>

std::optional<SymInfoLine> SymInfoLine::parse(QStringView line)
{
    QList<QStringView> fields = line.split(u',');
    // For "ABC,Foo, Inc,FOO,x,y" the full name becomes "Foo Inc" and the short name FOO. The extra
    // comma is put down to the full name wherever it really stood.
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

SymInfoFile readSymInfoFile(const QString &path)
{
    SymInfoFile result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = path + ": " + file.errorString();
        return result;
    }
    if (file.size() > kSymInfoCap) {
        result.error = path + ": larger than " + QString::number(kSymInfoCap) + " bytes";
        return result;
    }
    // Stateless, so a character cut off at the end of a line is an error there and does not wait
    // for bytes of the next line.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    qint64 lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine();
        ++lineNumber;
        // A blank line still carries its line feed, so an empty array with an error set is a
        // failed read. The lines gathered before it are kept.
        if (raw.isEmpty() && file.error() != QFileDevice::NoError) {
            result.error = path + ": " + file.errorString();
            break;
        }
        const QString text = utf8.decode(raw);
        if (utf8.hasError()) {
            result.error = path + ": line " + QString::number(lineNumber) + " is not UTF-8";
            break;
        }
        // A carriage return before the line feed, or alone, also ends a line.
        for (QStringView line : QStringView(text).split(u'\r')) {
            // "\r\n" splits into the text and a lone line feed, which is chopped to nothing and
            // skipped, so it makes no extra line.
            if (line.endsWith(u'\n'))
                line.chop(1);
            if (line.isEmpty())
                continue;
            // Tested before the append, so a file of exactly kSymInfoLines lines that are not
            // blank is read without an error.
            if (result.lines.size() == kSymInfoLines) {
                result.error = path + ": more than " + QString::number(kSymInfoLines) + " lines";
                return result;
            }
            result.lines.append(line.toString());
        }
    }
    return result;
}

std::optional<SymInfoLine> findSymInfo(const QString &path, const QString &code)
{
    std::optional<SymInfoLine> found;
    // The error is not looked at here: a file read only in part can still give a match from the
    // lines before the stop.
    for (const QString &line : readSymInfoFile(path).lines)
        if (auto info = SymInfoLine::parse(line); info && info->code == code)
            found = std::move(info);
    return found;
}
