#pragma once
#include <QString>

// The names under which a desktop introduces itself to the server.

// A reversible scramble under the program's key: each 16-bit code unit XOR the key's code unit at
// the same position (cycling), in lowercase hexadecimal of at least two digits.
[[nodiscard]] QString posEncode(const QString &text);

// The MD5 digest of the text's UTF-8 bytes as 32 lowercase hexadecimal digits.
[[nodiscard]] QString generateMd5(const QString &text);
