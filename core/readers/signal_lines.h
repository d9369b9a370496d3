#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

// The raw signal lines in arrival order, with an index of their texts: a line is found by its
// text at once, so filing a long batch of signals costs no search through every stored line.
class SignalLines
{
public:
    SignalLines() = default;
    SignalLines(const QStringList &lines); // NOLINT: a stored list is a store of lines

    [[nodiscard]] const QStringList &lines() const { return mLines; }
    operator const QStringList &() const { return mLines; } // NOLINT: read as the plain list

    [[nodiscard]] bool contains(const QString &line) const { return mIndex.contains(line); }
    // The position of the last line equal to line; -1 when there is none.
    [[nodiscard]] qsizetype lastIndexOf(const QString &line) const;
    void append(const QString &line);
    // Puts line in place of the line at position at.
    void replace(qsizetype at, const QString &line);
    void clear();

    [[nodiscard]] qsizetype size() const { return mLines.size(); }
    [[nodiscard]] bool isEmpty() const { return mLines.isEmpty(); }
    [[nodiscard]] const QString &at(qsizetype i) const { return mLines.at(i); }
    [[nodiscard]] const QString &last() const { return mLines.last(); }
    [[nodiscard]] QStringList::const_iterator begin() const { return mLines.cbegin(); }
    [[nodiscard]] QStringList::const_iterator end() const { return mLines.cend(); }

    friend bool operator==(const SignalLines &a, const QStringList &b) { return a.mLines == b; }

private:
    QStringList mLines;
    struct Entry
    {
        qsizetype last = -1; // position of the text's last occurrence
        qsizetype count = 0;
    };
    QHash<QString, Entry> mIndex;
};
