#pragma once
// The request token of a device that holds no API token. The server checks every anonymous
// download with the same rule, so this header depends on Qt Core only and is shared with the
// development server: change the rule here and both sides follow.
//
// Rule: a body of 106 characters; positions 17, 38, 61 and 88 hold the separators '-', '.', '_'
// and '-'; every other position holds a digit or a letter with equal chance (a letter lower- or
// upper-case with equal chance). The check value is (31 x the sum of the character codes of
// positions 3 to 14 + the sum of those of positions 70 to 83) mod 9973; it follows the body as
// upper-case letters, base 26 with 'A' as 0, most significant first, no letters for 0.

#include <QRandomGenerator>
#include <QString>

#include <array>
#include <utility>

namespace anonymous_token {

inline constexpr int kBodyLength = 106;
inline constexpr std::array<std::pair<int, char>, 4> kSeparators{
    {{17, '-'}, {38, '.'}, {61, '_'}, {88, '-'}}};
inline constexpr std::pair<int, int> kStretchA{3, 15};  // [first, end)
inline constexpr std::pair<int, int> kStretchB{70, 84}; // [first, end)
inline constexpr int kModulus = 9973;

inline int checkValue(const QString &body)
{
    auto sum = [&body](std::pair<int, int> stretch) {
        int s = 0;
        for (int i = stretch.first; i < stretch.second; ++i)
            s += body.at(i).unicode();
        return s;
    };
    return (31 * sum(kStretchA) + sum(kStretchB)) % kModulus;
}

inline QString suffixFor(int value)
{
    QString letters;
    while (value > 0) {
        letters.prepend(QChar('A' + value % 26));
        value /= 26;
    }
    return letters;
}

inline QChar separatorAt(int position)
{
    for (const auto &[pos, ch] : kSeparators)
        if (pos == position)
            return QChar(ch);
    return QChar();
}

inline QString makeToken(QRandomGenerator &rng)
{
    QString body;
    body.reserve(kBodyLength + 4);
    for (int i = 0; i < kBodyLength; ++i) {
        if (const QChar sep = separatorAt(i); !sep.isNull()) {
            body.append(sep);
        } else if (rng.bounded(2) == 0) {
            body.append(QChar('0' + rng.bounded(10)));
        } else {
            const char base = rng.bounded(2) == 0 ? 'a' : 'A';
            body.append(QChar(base + rng.bounded(26)));
        }
    }
    return body + suffixFor(checkValue(body));
}

// True when the text is a token that makeToken could have built.
inline bool isValid(const QString &token)
{
    if (token.size() < kBodyLength)
        return false;
    const QString body = token.left(kBodyLength);
    for (int i = 0; i < kBodyLength; ++i) {
        const QChar sep = separatorAt(i);
        const QChar c = body.at(i);
        if (!sep.isNull() ? c != sep
                          : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                              (c >= 'A' && c <= 'Z')))
            return false;
    }
    return token.mid(kBodyLength) == suffixFor(checkValue(body));
}

} // namespace anonymous_token
