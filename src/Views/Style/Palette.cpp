/*
 * Resolves the application's colours against a QPalette and holds the symbols, titles and tints
 * for severities, signers, categories and outcomes. The style rows store a Tint, which names a
 * kind of colour and is resolved only when a palette is at hand, so one row serves light and dark
 * windows. Enum values index the tables directly, which ties row order to enum order. For text
 * colours that must follow theme changes, an event filter attached to the widget computes them
 * again.
 */
#include "Style/Palette.h"

#include "Analysis/CaptureStats.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <array>
#include <cmath>
#include <functional>

namespace Palette {

namespace {

// pair() uses the value of Named as the row number, so a colour added or moved in the enum needs
// the same change here.
constexpr std::array<std::array<int, 6>, 9> kPairs = {{
    // light r, g, b      dark r, g, b
    {0, 122, 255, 10, 132, 255}, // blue
    {224, 122, 0, 255, 159, 10}, // orange
    {255, 59, 48, 255, 69, 58}, // red
    {30, 160, 60, 50, 215, 75}, // green
    {175, 82, 222, 191, 90, 242}, // purple
    {0, 150, 175, 64, 200, 224}, // teal
    {88, 86, 214, 124, 122, 255}, // indigo
    {255, 45, 85, 255, 55, 95}, // pink
    {255, 204, 0, 255, 214, 10}, // yellow
}};

constexpr std::array<SeverityStyle, 5> kSeverities = {{
    {"info.circle", "Info", Tint::secondary()},
    {"exclamationmark.circle", "Low", Tint::of(Named::blue)},
    {"exclamationmark.triangle", "Medium", Tint::amber()},
    {"exclamationmark.triangle.fill", "High", Tint::of(Named::orange)},
    {"flame.fill", "Critical", Tint::of(Named::red)},
}};

constexpr std::array<SignerStyle, 5> kSigners = {{
    {"apple.logo", "Platform", "Apple platform", Tint::secondary(), 0.08},
    {"apple.logo", "Apple", "Apple", Tint::secondary(), 0.08},
    {"checkmark.seal", "Team", "Developer ID / App Store", Tint::of(Named::green), 0.08},
    {"seal", "Ad-hoc", "Ad-hoc", Tint::of(Named::orange), 0.16},
    {"xmark.seal", "Unsigned", "Unsigned", Tint::of(Named::red), 0.16},
}};

// The long titles are the statistics' category names, so the card and the
// drill-down label read the same.
const std::array<CategoryStyle, 8> kCategories = [] {
    // The empty braces are titles, filled in by the loop below. It finds the row by the category's
    // value, so a row in the wrong place would pair one category's title with another's symbol.
    std::array<CategoryStyle, 8> rows = {{
        {"Process", {}, "terminal", Tint::of(Named::purple)},
        {"File", {}, "doc", Tint::of(Named::blue)},
        {"Auth", {}, "person.badge.key", Tint::of(Named::teal)},
        {"Account", {}, "person.2.badge.gearshape", Tint::of(Named::orange)},
        {"Security", {}, "lock.shield", Tint::of(Named::red)},
        {"System", {}, "cpu", Tint::of(Named::indigo)},
        {"Memory", {}, "memorychip", Tint::of(Named::pink)},
        {"IPC", {}, "arrow.left.arrow.right", Tint::of(Named::green)},
    }};
    for (ESCategory category : kAllCategories)
        rows[static_cast<std::size_t>(category)].title = displayName(category);
    return rows;
}();

constexpr OutcomeStyle kSuccess = {"checkmark.circle.fill", "Success", Tint::of(Named::green)};
constexpr OutcomeStyle kFailure = {"xmark.octagon.fill", "Failure", Tint::of(Named::red)};

// Converts an sRGB channel of 0 to 255 into linear light of 0 to 1, with a straight segment near
// black and a power curve above it. A mid grey of 128 gives about 0.22, not 0.5.
double channel(double value)
{
    value /= 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// Relative luminance: the weights add up to 1, so black gives 0 and white gives 1. Alpha is
// ignored.
double luminance(const QColor& color)
{
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

} // namespace

ColorPair pair(Named name)
{
    const auto& row = kPairs[static_cast<std::size_t>(name)];
    return {QColor(row[0], row[1], row[2]), QColor(row[3], row[4], row[5])};
}

bool isDark(const QPalette& palette)
{
    // The limit applies to linear light, so it lies near the middle of the grey scale: a window
    // grey of 123 counts as dark and 124 as light.
    return luminance(palette.color(QPalette::Window)) < 0.2;
}

QColor text(const QPalette& palette)
{
    return palette.color(QPalette::WindowText);
}

QColor secondary(const QPalette& palette)
{
    // The result is translucent and takes on whatever lies beneath it. secondaryText() is the
    // opaque counterpart.
    return withOpacity(text(palette), kSecondaryOpacity);
}

QColor tertiary(const QPalette& palette)
{
    return withOpacity(text(palette), kTertiaryOpacity);
}

QColor quaternary(const QPalette& palette)
{
    return withOpacity(text(palette), kQuaternaryOpacity);
}

QColor accent(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

QColor named(Named name, const QPalette& palette)
{
    const ColorPair colors = pair(name);
    return isDark(palette) ? colors.dark : colors.light;
}

QColor amber()
{
    // Takes no palette: the same shade is used on light and dark windows.
    return QColor::fromRgbF(0.86f, 0.62f, 0.0f);
}

QColor blend(const QColor& from, const QColor& to, double amount)
{
    // An amount of 0 gives `from` and 1 gives `to`. The amount is not clamped, and the alpha of
    // both colours is dropped.
    const auto mix = [amount](float a, float b) { return static_cast<float>(a + (b - a) * amount); };
    return QColor::fromRgbF(
        mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()));
}

QColor secondaryText(const QPalette& palette)
{
    // For an opaque text colour this matches what secondary() shows over the bare window: the
    // share the opacity takes from the text goes to the window colour.
    return blend(text(palette), palette.color(QPalette::Window), 1.0 - kSecondaryOpacity);
}

QColor tertiaryText(const QPalette& palette)
{
    return blend(text(palette), palette.color(QPalette::Window), 1.0 - kTertiaryOpacity);
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette colors = widget->palette();
    // Without a group argument setColor() covers all colour groups, so disabled text takes this
    // colour as well. Three roles are set because different widgets read different ones for their
    // text.
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::Text, color);
    colors.setColor(QPalette::ButtonText, color);
    widget->setPalette(colors);
}

QColor cardBackground(const QPalette& palette)
{
    return palette.color(QPalette::Base);
}

QColor separator(const QPalette& palette)
{
    return withOpacity(text(palette), kSeparatorOpacity * 0.6);
}

QColor divider(const QPalette& palette)
{
    return withOpacity(text(palette), kSeparatorOpacity);
}

QColor Tint::resolve(const QPalette& palette) const
{
    switch (kind) {
    case Kind::text:
        return Palette::text(palette);
    case Kind::secondary:
        return Palette::secondary(palette);
    case Kind::tertiary:
        return Palette::tertiary(palette);
    case Kind::quaternary:
        return Palette::quaternary(palette);
    case Kind::accent:
        return Palette::accent(palette);
    case Kind::named:
        return Palette::named(name, palette);
    case Kind::amber:
        return Palette::amber();
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // point out a kind that was added but not handled.
    return Palette::text(palette);
}

QColor withOpacity(QColor color, double opacity)
{
    // Scales the alpha the colour already has: 0.5 applied to a half-transparent colour leaves
    // 0.25.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// Flattens a translucent colour onto a background that is taken as opaque, since the alpha of
// `under` is not read. Black at alpha 0.25 over a grey of 200 gives 150.
QColor composite(const QColor& over, const QColor& under)
{
    const double alpha = over.alphaF();
    auto mix = [alpha](int top, int bottom) {
        return static_cast<int>(std::lround(top * alpha + bottom * (1.0 - alpha)));
    };
    return QColor(
        mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

// The order of the arguments does not matter. The added 0.05 keeps the divisor above zero and puts
// black against white at 1.05 / 0.05 = 21. Alpha is ignored, so flatten translucent colours with
// composite() first.
double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const SeverityStyle& severityStyle(Severity severity)
{
    // The index is not checked, so the severity has to be one of the five in the table.
    return kSeverities[static_cast<std::size_t>(raw(severity))];
}

const SignerStyle& signerStyle(SignerKind kind)
{
    return kSigners[static_cast<std::size_t>(kind)];
}

const CategoryStyle& categoryStyle(ESCategory category)
{
    return kCategories[static_cast<std::size_t>(category)];
}

const CategoryStyle& categoryStyleOfType(std::string_view type)
{
    const ESEventType* row = ESCatalog::shared().find(type);
    // A type the catalog does not know is shown as a system event, as is an unknown key in
    // categoryStyleOfKey().
    return categoryStyle(row ? row->category : ESCategory::system);
}

const CategoryStyle& categoryStyleOfKey(std::string_view key)
{
    return categoryStyle(categoryFromRaw(key).value_or(ESCategory::system));
}

const OutcomeStyle& outcomeStyle(bool success)
{
    return success ? kSuccess : kFailure;
}

} // namespace Palette

namespace {

// Recomputes a widget's text colour from the palette it would inherit,
// whenever that palette or the widget's parent changes.
class TextColorKeeper : public QObject {
public:
    // The widget becomes the keeper's parent and deletes it, which is why callers can discard the
    // pointer. The colour is applied at once, without waiting for a first event.
    TextColorKeeper(QWidget* widget, std::function<QColor(const QPalette&)> color)
        : QObject(widget)
        , m_color(std::move(color))
    {
        widget->installEventFilter(this);
        apply(widget);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast holds because the filter is installed on a widget and nothing else. Returning
        // false lets the widget handle the event too.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
            apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void apply(QWidget* widget)
    {
        // The parent's palette is the source because the widget's own already contains the colour
        // set here. Starting from that one would blend a faded text again and make it fainter with
        // each change.
        const QPalette inherited
            = widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
        const QColor color = m_color(inherited);
        // Equal colours end the round: setting the palette sends PaletteChange again.
        if (widget->palette().color(QPalette::WindowText) != color)
            Palette::setTextColor(widget, color);
    }

    std::function<QColor(const QPalette&)> m_color;
};

} // namespace

// Use at most one of these three functions on a widget, and once. Two keepers with different
// colours would each answer the PaletteChange the other causes, and the equality test could not
// end the exchange.
void Palette::useSecondaryText(QWidget* widget)
{
    new TextColorKeeper(widget, &Palette::secondaryText);
}

void Palette::useTertiaryText(QWidget* widget)
{
    new TextColorKeeper(widget, &Palette::tertiaryText);
}

void Palette::useLinkText(QWidget* widget)
{
    // The link colour is taken from the inherited palette unblended, so it follows a theme change
    // like the other two.
    new TextColorKeeper(widget, [](const QPalette& palette) { return palette.color(QPalette::Link); });
}
