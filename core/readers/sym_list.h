#pragma once
#include <QByteArray>
#include <QChar>
#include <QMap>
#include <QStringList>

// The three symbol lists that the symbol list file gives.
struct SymLists
{
    QStringList local;            // local codes, sorted, expired warrants dropped
    QStringList world;            // world codes without their leading "1", sorted
    QMap<QChar, qint64> letterIndex;  // lower-cased first letter -> first local code with it
};

// What a symbol list of a few thousand codes needs, several times over: a larger text is no
// symbol list.
inline constexpr qsizetype kSymListCap = qsizetype(256) * 1024;

// Parses the symbol list text (one byte per character, codes separated by ","). A covered
// warrant "C...YYNN" whose year YY + 1 lies before yearOfCentury (the current year mod 100) has
// expired and is dropped.
[[nodiscard]] SymLists parseSymList(const QByteArray &text, int yearOfCentury);
