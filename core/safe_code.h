#pragma once
#include <QString>

// A symbol code may name a file only when it passes this check: letters, digits, '.', '_' and
// '-', not starting with '.', at most 32 characters.
[[nodiscard]] bool isSafeCode(const QString &code);
