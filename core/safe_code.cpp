/*
 * Tests a code by its length, its first character and then each character against a short ASCII
 * set. Slashes fail, as does ".." through its leading dot.
 */
#include "core/safe_code.h"

#include <algorithm>

namespace {
constexpr qsizetype kMaxCodeLength = 32;

bool isCodeChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
           u == '.' || u == '_' || u == '-';
}
} // namespace

bool isSafeCode(const QString &code)
{
    if (code.isEmpty() || code.size() > kMaxCodeLength || code.startsWith(QLatin1Char('.')))
        return false;
    return std::all_of(code.begin(), code.end(), isCodeChar);
}
