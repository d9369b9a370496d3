/*
 * Turns a reply that is one JSON string into its lines without building the whole string first.
 * replyLines picks the bytes, the body itself or its decoded text put back into UTF-8, and
 * readJsonLines turns the window into a range of line numbers. readLineRange then walks the bytes,
 * checking the text to its end even where it keeps nothing; a window of the newest lines takes one
 * such walk to count and a second to make them.
 */
#include "core/readers/reply_lines.h"

#include "core/http_client.h"

#include <QStringConverter>

#include <algorithm>
#include <limits>
#include <utility>

bool isUtf8Body(const HttpReply &reply)
{
    // The mark is no JSON white space, so readLineRange would reject it; such a body goes through
    // text() instead.
    if (reply.body.startsWith("\xEF\xBB\xBF"))
        return false;
    const QString &type = reply.contentType;
    const qsizetype at = type.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at < 0)
        return true;
    // The name starts 8 characters on, past "charset=", and ends at the next ";": "text/plain;
    // charset=UTF-8; x=1" gives "UTF-8".
    const QString charset = type.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed();
    const auto encoding = QStringConverter::encodingForName(charset.toLatin1().constData());
    return !encoding || *encoding == QStringConverter::Utf8;
}

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The escaped line breaks of a string's bytes: how many lines it holds, but for lines a unicode
// escape breaks.
qsizetype escapedLineBreaks(QByteArrayView bytes)
{
    qsizetype count = 0;
    for (const char *p = bytes.begin(); p + 1 < bytes.end(); ++p) {
        if (*p != '\\')
            continue;
        count += p[1] == 'n' ? 1 : 0;
        ++p; // the escaped character is no escape of its own
    }
    return count;
}

// The lines from index `from` up to `to` are made, the others only read past.
std::optional<QStringList> readLineRange(QByteArrayView bytes, bool split, qsizetype from,
                                         qsizetype to, qsizetype *total = nullptr)
{
    const char *p = bytes.begin();
    const char *const end = bytes.end();
    while (p != end && isJsonSpace(*p))
        ++p;
    if (p == end || *p != '"')
        return std::nullopt;
    ++p;
    QStringList lines;
    if (split && to > from) // room for the lines, counted before the list grows
        lines.reserve(std::min(to - from, escapedLineBreaks(QByteArrayView(p, end)) + 1));
    qsizetype index = 0;
    // With the empty range 0 to 0 keep stays false throughout: the text is checked and its lines
    // counted, but none is made.
    bool keep = from <= 0 && to > 0;
    QString line;
    const auto endLine = [&] {
        if (keep)
            lines.append(std::exchange(line, QString()));
        ++index;
        keep = index >= from && index < to;
    };
    for (;;) {
        const char *run = p;
        while (p != end && *p != '"' && *p != '\\')
            ++p;
        // A quote or backslash byte never occurs inside a multi-byte UTF-8 character, so a run cut
        // there decodes by itself.
        if (keep && p != run)
            line += QString::fromUtf8(run, p - run);
        if (p == end)
            return std::nullopt; // no closing quote
        if (*p++ == '"')
            break;
        if (p == end)
            return std::nullopt;
        const char escaped = *p++;
        char16_t unit = 0;
        switch (escaped) {
        case 'b':
            unit = u'\b';
            break;
        case 'f':
            unit = u'\f';
            break;
        case 'n':
            unit = u'\n';
            break;
        case 'r':
            unit = u'\r';
            break;
        case 't':
            unit = u'\t';
            break;
        case 'u':
            if (end - p < 4)
                return std::nullopt;
            // Each digit moves the ones before it up by four bits: 000a ends as 10, a line feed,
            // and with split ends the line as \n does. A surrogate pair comes as two escapes whose
            // units land side by side in the line.
            for (int k = 0; k < 4; ++k) {
                const int digit = hexDigit(*p++);
                if (digit < 0)
                    return std::nullopt;
                unit = char16_t(unit * 16 + digit);
            }
            break;
        default:
            if (static_cast<unsigned char>(escaped) >= 0x80)
                return std::nullopt; // half a character escaped
            unit = char16_t(escaped);
        }
        if (split && unit == u'\n')
            endLine();
        else if (keep)
            line += QChar(unit);
    }
    while (p != end && isJsonSpace(*p))
        ++p;
    if (p != end)
        return std::nullopt;
    // The last line has no break after it: "a\nb" holds two lines, an empty string one empty line.
    endLine();
    if (total)
        *total = index;
    return lines;
}

constexpr qsizetype kAllLines = std::numeric_limits<qsizetype>::max();

} // namespace

std::optional<QStringList> readJsonLines(QByteArrayView utf8, bool split, LineWindow window,
                                         qsizetype *total)
{
    if (window.count < 0)
        return readLineRange(utf8, split, 0, kAllLines, total);
    if (!window.newest)
        return readLineRange(utf8, split, 0, window.count, total);
    // The newest lines: how many there are is read first, without making any.
    qsizetype count = 0;
    if (!readLineRange(utf8, split, 0, 0, &count))
        return std::nullopt;
    if (total)
        *total = count;
    // Of 10 lines a count of 3 starts at index 7; a count of 20 gives -10, held at 0, and so all
    // of them.
    return readLineRange(utf8, split, std::max<qsizetype>(0, count - window.count), kAllLines);
}

std::optional<QStringList> replyLines(const HttpReply &reply, LineWindow window, qsizetype *total)
{
    if (isUtf8Body(reply))
        return readJsonLines(reply.body, true, window, total);
    // The temporary bytes last until the call has returned, and the lines made own their text, so
    // nothing points into them afterwards.
    return readJsonLines(reply.text().toUtf8(), true, window, total);
}
