#pragma once
#include <QString>
#include <QStringView>

// The pieces of a user alert topic name, "." + symbol + "_" + timeframe + "." + indicator, with
// "_" + subject for a cross alert. A topic name goes to the push service and the server, so each
// piece taken from what the user typed is checked here before it becomes part of one.

// An optional "-" and one or more digits, nothing else.
[[nodiscard]] bool isIntegerText(QStringView text);
// The reader's rule for the piece before a point: each optional, in order, "-" with digits, "."
// with digits, an exponent; the empty text counts.
[[nodiscard]] bool isDecimalText(QStringView text);
// A number subject as it may be typed: an optional leading minus, digits and at most one point
// (a trailing one included, the writer drops it). No exponent, no "inf" or "nan", no blanks.
[[nodiscard]] bool isPlainDecimal(QStringView text);
// A local-market code of the symbol list that can stand in a topic name: listed exactly, a safe
// code, no "_" and at most one ".".
[[nodiscard]] bool isTopicSymbol(const QString &code);
// One of the eleven timeframe codes.
[[nodiscard]] bool isTopicTimeframe(const QString &tf);
