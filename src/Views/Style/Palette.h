#pragma once

#include "Analysis/Finding.h"
#include "ES/ESCatalog.h"
#include "Model/ESEvent.h"

#include <QColor>
#include <QPalette>

class QWidget;

#include <cstdint>
#include <optional>
#include <string_view>

// The one place that fixes the colours, symbols and short labels of
// severities, signer classes, event categories and outcomes. Screens take
// these tables and never restate them.
//
// Colours are described, not stored: a `Tint` resolves against the QPalette
// in force at paint time, so a palette change (light ↔ dark) repaints in the
// right colours without rebuilding anything. Texts are UTF-8.
namespace Palette {

// Named colours as light/dark pairs near the platform's system colours. The
// light variants of orange and green are a little deeper than the platform's
// so text in them keeps a 2:1 contrast on a light card.
enum class Named : std::uint8_t { blue, orange, red, green, purple, teal, indigo, pink, yellow };

struct ColorPair {
    QColor light;
    QColor dark;
};

ColorPair pair(Named name);

// True when the palette's window colour is dark; named colours then take
// their dark variant.
bool isDark(const QPalette& palette);

// A colour described by its role; resolved against a palette when painted.
struct Tint {
    enum class Kind : std::uint8_t { text, secondary, tertiary, quaternary, accent, named, amber };
    Kind kind = Kind::text;
    Named name = Named::blue; // read only for Kind::named

    static constexpr Tint text() { return {Kind::text, Named::blue}; }
    static constexpr Tint secondary() { return {Kind::secondary, Named::blue}; }
    static constexpr Tint tertiary() { return {Kind::tertiary, Named::blue}; }
    static constexpr Tint quaternary() { return {Kind::quaternary, Named::blue}; }
    static constexpr Tint accent() { return {Kind::accent, Named::blue}; }
    static constexpr Tint amber() { return {Kind::amber, Named::blue}; }
    static constexpr Tint of(Named name) { return {Kind::named, name}; }

    QColor resolve(const QPalette& palette) const;
    bool operator==(const Tint&) const = default;
};

// The palette's text colour at falling opacity.
inline constexpr double kSecondaryOpacity = 0.62;
inline constexpr double kTertiaryOpacity = 0.45;
inline constexpr double kQuaternaryOpacity = 0.22;
// The separator: a rule between parts at full strength, a card's border at 0.6 of it.
inline constexpr double kSeparatorOpacity = 0.25;

QColor text(const QPalette& palette);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
QColor quaternary(const QPalette& palette);
QColor accent(const QPalette& palette);
QColor named(Named name, const QPalette& palette);
// sRGB (0.86, 0.62, 0.0): the medium severity, the same in light and dark.
QColor amber();

// Opaque text colours for places that ignore a translucent pen: the text
// blended into the window colour as far as the opacities above take it.
QColor blend(const QColor& from, const QColor& to, double amount);
QColor secondaryText(const QPalette& palette);
QColor tertiaryText(const QPalette& palette);
// A widget's text (WindowText, Text and ButtonText) in `color`.
void setTextColor(QWidget* widget, const QColor& color);
// `widget`'s text in the secondary (tertiary) colour of its parent's
// palette, kept when the palette changes (a switch to a dark desktop).
void useSecondaryText(QWidget* widget);
void useTertiaryText(QWidget* widget);
// The same in the palette's link colour (a button drawn as a link).
void useLinkText(QWidget* widget);

// Card and tile background, and the separator their border strokes.
QColor cardBackground(const QPalette& palette);
QColor separator(const QPalette& palette);
// A rule between the parts of a screen: the separator at its full strength.
QColor divider(const QPalette& palette);

// `color` with its alpha multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);
// `over` painted on the opaque `under`.
QColor composite(const QColor& over, const QColor& under);
// WCAG contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

struct SeverityStyle {
    std::string_view symbol;
    std::string_view label;
    Tint tint;
};
const SeverityStyle& severityStyle(Severity severity);

struct SignerStyle {
    std::string_view symbol;
    std::string_view shortLabel;
    std::string_view help; // the kind's long label
    Tint tint;
    double backgroundOpacity; // 0.16 for untrusted kinds, else 0.08
};
const SignerStyle& signerStyle(SignerKind kind);

// `label` is the short text of tags, the chart, its legend and tooltips;
// `title` the long text of the category card and its drill-down.
struct CategoryStyle {
    std::string_view label;
    std::string_view title;
    std::string_view symbol;
    Tint tint;
};
const CategoryStyle& categoryStyle(ESCategory category);
// The category of an event type; a type the catalogue does not know gets the
// system row ("cpu", indigo).
const CategoryStyle& categoryStyleOfType(std::string_view type);
// A category's raw name; any other text gets the system row.
const CategoryStyle& categoryStyleOfKey(std::string_view key);

struct OutcomeStyle {
    std::string_view symbol;
    std::string_view help;
    Tint tint;
};
const OutcomeStyle& outcomeStyle(bool success);

// The middle dot an event without an outcome shows, and its help text.
inline constexpr std::string_view kNoOutcomeText = "\u00b7";
inline constexpr std::string_view kNoOutcomeHelp = "This event type has no success/failure outcome";

} // namespace Palette
