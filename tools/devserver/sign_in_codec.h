#pragma once

#include <QString>

namespace devserver {

// The program's reversible scramble of sign-in fields: each code unit xor
// the key's unit at i mod the key length, in lowercase hex, at least two
// digits each.
[[nodiscard]] QString posEncode(const QString &text, const QString &key);
// The reverse for texts of code units below 256; "" when the text is not
// pairs of hex digits.
[[nodiscard]] QString posDecode(const QString &hex, const QString &key);
// A request token of a device without an account ("/downloadeod").
[[nodiscard]] bool isAnonymousToken(const QString &token);

} // namespace devserver
