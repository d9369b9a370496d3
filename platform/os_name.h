#pragma once
#include <QString>

// The operating system's name in lower case: "linux", "macos", "windows", "android", "ios".
[[nodiscard]] QString operatingSystemName();
