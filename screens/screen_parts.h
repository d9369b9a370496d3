#pragma once
#include "screens/page_title_bar.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QWidget;


// The building blocks that the list screens share: title bar, dividers, icons and links.
namespace screen_parts {

inline constexpr char32_t kGlobe = 0xE80B;     // "public"
inline constexpr char32_t kWarning = 0xE002;   // "warning"
inline constexpr char32_t kInfo = 0xE88E;      // "info"
inline constexpr char32_t kArrowUp = 0xE5D8;   // "arrow_upward"
inline constexpr char32_t kArrowDown = 0xE5DB; // "arrow_downward"

// The application font at a pixel size.
[[nodiscard]] QFont pixelFont(int pixelSize, bool bold = false, bool italic = false);
// A bar with a back button and the title; the button runs back.
[[nodiscard]] PageTitleBar *titleBar(const QString &title, const std::function<void()> &back,
                                     QWidget *parent);
// A horizontal line of the thickness.
[[nodiscard]] QFrame *divider(int thickness, QWidget *parent);
// One icon glyph, pixelSize high, in the colour; circled draws it smaller inside a ring.
[[nodiscard]] QLabel *iconLabel(char32_t glyph, const QColor &colour, int pixelSize,
                                QWidget *parent, bool circled = false);
// A blue underlined link text that runs the action when tapped, an icon before it when given.
[[nodiscard]] QWidget *linkRow(const QString &text, const std::function<void()> &action,
                               QWidget *parent, char32_t glyph = 0, bool bold = false);

} // namespace screen_parts
