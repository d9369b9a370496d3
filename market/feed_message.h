#pragma once
#include "market/bar.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The readers of the server's feed messages, without any effect: the dispatch decides what
// they change.

// Kinds of text messages, tested in this order; byte frames are always bar frames.
enum class FeedTextKind {
    ErrorReply,
    Analytics,
    Signals,
    Ignored,
    SignOut,
    Depth,
    Dashboard,
    BarLines
};
[[nodiscard]] FeedTextKind feedTextKind(const QString &text);

// A bar frame: the symbol code (without the world-market "1") and its bars, oldest first.
struct BarFrame
{
    QString code;
    std::vector<Bar> bars;
};
// None when the frame carries no code (no newline), does not inflate, is larger (as it came or
// inflated) than a frame's cap, or its records are not whole.
[[nodiscard]] std::optional<BarFrame> readBarFrame(const QByteArray &frame);

// The symbol code (without the world-market "1") named by an error reply that completes a
// history request; none for a reply to ignore.
[[nodiscard]] std::optional<QString> errorReplyCode(const QString &text);

struct DepthMessage
{
    QString code;
    QStringList fields;
    bool withTotals = false;
};
[[nodiscard]] DepthMessage readDepthMessage(const QString &text);

// Bar lines grouped by their wire code, codes in order of first appearance and bars in line
// order. A malformed line is dropped alone.
struct BarLineBatch
{
    QStringList keys;
    std::vector<std::vector<Bar>> bars; // parallel to keys
};
[[nodiscard]] BarLineBatch readBarLines(const QString &text);

// The lines after the first `prefix` characters, split on newlines.
[[nodiscard]] QStringList messageLines(const QString &text, qsizetype prefix);
