#pragma once
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// The Material icon font that ships with the system (Debian's fonts-material-design-icons-
// iconfont). Its code points differ from those of other builds of the same icons, so every
// glyph the chart uses is named here once.
namespace icon_glyph {
inline constexpr char32_t zoomIn = 0xE8FF;    // "zoom_in"
inline constexpr char32_t zoomOut = 0xE900;   // "zoom_out"
inline constexpr char32_t offline = 0xE2C1;   // "cloud_off": the feed is not connected
inline constexpr char32_t menu = 0xE5D2;      // "menu"
inline constexpr char32_t close = 0xE5CD;     // "close"
inline constexpr char32_t settings = 0xE8B8;  // "settings" (gear)
inline constexpr char32_t newWindow = 0xE2CC; // "create_new_folder"
inline constexpr char32_t favorite = 0xE87D;  // "favorite" (heart)
// The side menu and the settings pages.
inline constexpr char32_t verifiedUser = 0xE8E8;  // "verified_user" (shield)
inline constexpr char32_t info = 0xE88E;          // "info"
inline constexpr char32_t infoOutline = 0xE88F;   // "info_outline"
inline constexpr char32_t alarm = 0xE855;         // "alarm"
inline constexpr char32_t shoppingCart = 0xE8CC;  // "shopping_cart"
inline constexpr char32_t analytics = 0xEF3E;     // "analytics"
inline constexpr char32_t qrCodeScanner = 0xF206; // "qr_code_scanner"
inline constexpr char32_t security = 0xE32A;      // "security"
inline constexpr char32_t bugReport = 0xE868;     // "bug_report"
inline constexpr char32_t share = 0xE80D;         // "share"
inline constexpr char32_t forward = 0xE5E1;       // "arrow_forward_ios"
inline constexpr char32_t back = 0xE5C4;          // "arrow_back"
inline constexpr char32_t palette = 0xE40A;       // "palette"
inline constexpr char32_t barChart = 0xE26B;      // "bar_chart"
} // namespace icon_glyph

// Where the package installs the font.
inline constexpr const char *iconFontPath =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// Registers the icon font with the application once; later calls return the first result. A
// missing font is logged once and the icons are then drawn with plain strokes.
bool loadIconFont();
// The font's family name, empty when it could not be loaded.
[[nodiscard]] QString iconFontFamily();
// The icon font at a pixel size (the application font when the icon font is missing).
[[nodiscard]] QFont iconFont(double pixelSize);
// The glyph as text, for a painter or a button set to iconFont().
[[nodiscard]] QString glyphText(char32_t glyph);
// True when the loaded font holds the glyph.
[[nodiscard]] bool hasGlyph(char32_t glyph);
// Draws the glyph centred in box, box.height() pixels high; without the font a simple drawn
// stand-in of the same size and colour.
void drawIcon(QPainter &painter, const QRectF &box, char32_t glyph, const QColor &colour);
