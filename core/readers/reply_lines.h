#pragma once
#include <QByteArrayView>
#include <QStringList>

#include <optional>

struct HttpReply;

// Which lines of a reply are read: at most count of them (all when negative), the first ones or
// the newest. A reply may hold far more lines than its reader files; those are only read past,
// never made.
struct LineWindow
{
    qsizetype count = -1;
    bool newest = false;
};

// Reads a JSON text that is one string (white space around it allowed) straight from its UTF-8
// bytes, as Qt's reader takes a string: bytes that are not UTF-8 become U+FFFD as a text decoder
// makes them, an escape of an unknown letter stands for the letter, a control character is taken
// as it is. With split, every line break of the string ends a line; only the lines of the window
// are made. total, when given, hears how many lines the string holds. nullopt for anything but
// one string.
[[nodiscard]] std::optional<QStringList>
readJsonLines(QByteArrayView utf8, bool split, LineWindow window = {}, qsizetype *total = nullptr);

// The lines of a reply that carries them as one JSON string, those of the window, read from its
// body with no whole copy of the string between; nullopt when it is no string.
[[nodiscard]] std::optional<QStringList> replyLines(const HttpReply &reply, LineWindow window = {},
                                                    qsizetype *total = nullptr);

// Whether a reply's body is its text as it stands: UTF-8 without a byte order mark, with no
// character set named, UTF-8 named, or one the program cannot decode (read as UTF-8 too).
[[nodiscard]] bool isUtf8Body(const HttpReply &reply);
