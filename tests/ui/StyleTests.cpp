/*
 * Checks the application's look: symbols, labels and tints, colour resolution, contrast, font
 * sizes and widths, and how some controls and tooltips come out. Fixed values stand in tables that
 * are compared with the style lookups row by row. Contrast tests blend translucent colours onto
 * their ground before measuring, and the pixel tests grab a widget into an image and search it.
 * Palettes and base fonts are set up by the tests themselves, but widgets are drawn by whichever
 * style the application has installed.
 */
#include "Style/DestructiveStyle.h"
#include "Style/Palette.h"
#include "Style/PlainToolTip.h"
#include "Style/Typography.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Palette::Named;
using Palette::Tint;

struct SeverityRow {
    Severity severity;
    std::string_view symbol;
    std::string_view label;
    Tint tint;
};

// The test loops over this table and not over the enumeration, so a new severity is checked here
// once it has a row.
const SeverityRow kSeverityRows[] = {
    {Severity::info, "info.circle", "Info", Tint::secondary()},
    {Severity::low, "exclamationmark.circle", "Low", Tint::of(Named::blue)},
    {Severity::medium, "exclamationmark.triangle", "Medium", Tint::amber()},
    {Severity::high, "exclamationmark.triangle.fill", "High", Tint::of(Named::orange)},
    {Severity::critical, "flame.fill", "Critical", Tint::of(Named::red)},
};

TEST(PaletteTables, Severities)
{
    for (const SeverityRow& row : kSeverityRows) {
        const auto& style = Palette::severityStyle(row.severity);
        EXPECT_EQ(style.symbol, row.symbol);
        EXPECT_EQ(style.label, row.label);
        // The style's label must also agree with the label() function, so the two sources of the
        // text cannot drift apart.
        EXPECT_EQ(style.label, label(row.severity));
        EXPECT_EQ(style.tint, row.tint) << row.label;
    }
}

struct SignerRow {
    SignerKind kind;
    std::string_view symbol;
    std::string_view shortLabel;
    std::string_view help;
    Tint tint;
    // Strength of the badge's background tint: 0.08 for the signers that count as trusted, 0.16
    // for ad-hoc and unsigned.
    double opacity;
};

const SignerRow kSignerRows[] = {
    {SignerKind::platform, "apple.logo", "Platform", "Apple platform", Tint::secondary(), 0.08},
    {SignerKind::apple, "apple.logo", "Apple", "Apple", Tint::secondary(), 0.08},
    {SignerKind::developer, "checkmark.seal", "Team", "Developer ID / App Store", Tint::of(Named::green),
        0.08},
    {SignerKind::adhoc, "seal", "Ad-hoc", "Ad-hoc", Tint::of(Named::orange), 0.16},
    {SignerKind::unsigned_, "xmark.seal", "Unsigned", "Unsigned", Tint::of(Named::red), 0.16},
};

TEST(PaletteTables, Signers)
{
    for (const SignerRow& row : kSignerRows) {
        const auto& style = Palette::signerStyle(row.kind);
        EXPECT_EQ(style.symbol, row.symbol);
        EXPECT_EQ(style.shortLabel, row.shortLabel);
        EXPECT_EQ(style.help, row.help);
        EXPECT_EQ(style.help, label(row.kind));
        EXPECT_EQ(style.tint, row.tint) << row.shortLabel;
        EXPECT_DOUBLE_EQ(style.backgroundOpacity, row.opacity);
        // Ties the stronger background to isUntrusted() in both directions. Unlike the line above,
        // this comparison is exact, so the style must hold precisely the value of the literal
        // 0.16.
        EXPECT_EQ(style.backgroundOpacity == 0.16, isUntrusted(row.kind));
    }
}

// A category has a short label and a longer title, such as "Auth" and "Authentication & sessions";
// both are checked.
struct CategoryRow {
    ESCategory category;
    std::string_view label;
    std::string_view title;
    std::string_view symbol;
    Named color;
};

const CategoryRow kCategoryRows[] = {
    {ESCategory::process, "Process", "Process", "terminal", Named::purple},
    {ESCategory::file, "File", "File system", "doc", Named::blue},
    {ESCategory::auth, "Auth", "Authentication & sessions", "person.badge.key", Named::teal},
    {ESCategory::account, "Account", "Accounts & directory", "person.2.badge.gearshape", Named::orange},
    {ESCategory::security, "Security", "Security & policy", "lock.shield", Named::red},
    {ESCategory::system, "System", "System & kernel", "cpu", Named::indigo},
    {ESCategory::memory, "Memory", "Memory", "memorychip", Named::pink},
    {ESCategory::ipc, "IPC", "IPC & XPC", "arrow.left.arrow.right", Named::green},
};

TEST(PaletteTables, Categories)
{
    for (const CategoryRow& row : kCategoryRows) {
        const auto& style = Palette::categoryStyle(row.category);
        EXPECT_EQ(style.label, row.label);
        EXPECT_EQ(style.title, row.title);
        EXPECT_EQ(style.symbol, row.symbol);
        EXPECT_EQ(style.tint, Tint::of(row.color)) << row.label;
        // Compares addresses, not contents: looking up by key and by enumerator must return
        // references to the same entry, so neither function may build a copy.
        EXPECT_EQ(&Palette::categoryStyleOfKey(rawValue(row.category)), &style);
    }
    // Unknown types and keys take the system row.
    EXPECT_EQ(Palette::categoryStyleOfType("no_such_type").symbol, "cpu");
    EXPECT_EQ(Palette::categoryStyleOfType("no_such_type").tint, Tint::of(Named::indigo));
    // "Process" is a label and not a key, so it falls back to the system row. Keys and labels
    // cannot be used in place of each other.
    EXPECT_EQ(Palette::categoryStyleOfKey("Process").title, "System & kernel");
    EXPECT_EQ(Palette::categoryStyleOfType("exec").label, "Process");
    EXPECT_EQ(Palette::categoryStyleOfType("open").label, "File");
}

TEST(PaletteTables, Outcomes)
{
    EXPECT_EQ(Palette::outcomeStyle(true).symbol, "checkmark.circle.fill");
    EXPECT_EQ(Palette::outcomeStyle(true).help, "Success");
    EXPECT_EQ(Palette::outcomeStyle(true).tint, Tint::of(Named::green));
    EXPECT_EQ(Palette::outcomeStyle(false).symbol, "xmark.octagon.fill");
    EXPECT_EQ(Palette::outcomeStyle(false).help, "Failure");
    EXPECT_EQ(Palette::outcomeStyle(false).tint, Tint::of(Named::red));
    EXPECT_EQ(Palette::kNoOutcomeText, "\u00b7");
    EXPECT_EQ(Palette::kNoOutcomeHelp, "This event type has no success/failure outcome");
}

TEST(PaletteColors, ResolveFromThePaletteInForce)
{
    const QPalette light = lightTestPalette();
    const QPalette dark = darkTestPalette();
    EXPECT_FALSE(Palette::isDark(light));
    EXPECT_TRUE(Palette::isDark(dark));
    // A named colour is a pair, and the darkness of the palette passed in picks the half. The tint
    // itself stores no resolved colour, so one tint serves both palettes.
    EXPECT_EQ(Tint::of(Named::blue).resolve(light), Palette::pair(Named::blue).light);
    EXPECT_EQ(Tint::of(Named::blue).resolve(dark), Palette::pair(Named::blue).dark);
    EXPECT_EQ(Tint::accent().resolve(light), light.color(QPalette::Highlight));
    EXPECT_EQ(Tint::amber().resolve(dark), QColor::fromRgbF(0.86f, 0.62f, 0.0f));
    // 0.86 × 255 is 219.3 and 0.62 × 255 is 158.1, which gives 219 and 158 in eight bits.
    EXPECT_EQ(Palette::amber().rgb(), qRgb(219, 158, 0));
    // Text styles are the palette's text colour at falling opacity.
    const QColor secondary = Tint::secondary().resolve(dark);
    const QColor tertiary = Tint::tertiary().resolve(dark);
    const QColor quaternary = Tint::quaternary().resolve(dark);
    // rgb() disregards the alpha value, so this compares the colour alone; the opacities are
    // compared separately below.
    EXPECT_EQ(secondary.rgb(), dark.color(QPalette::WindowText).rgb());
    EXPECT_GT(secondary.alphaF(), tertiary.alphaF());
    EXPECT_GT(tertiary.alphaF(), quaternary.alphaF());
}

// Every colour that text, a symbol or a badge is painted in stays readable on
// what it is painted on, in a light and a dark palette: this catches a colour
// that vanishes, such as dark text on a dark window.

class Contrast : public ::testing::TestWithParam<bool> {
protected:
    // The test parameter is the darkness: true selects the dark palette.
    QPalette palette() const { return GetParam() ? darkTestPalette() : lightTestPalette(); }
    // Badges, tags and chart colours stand on cards and table rows; plain
    // text styles also on the window.
    void expectReadable(
        const Tint& tint, double backgroundOpacity, const char* what, bool alsoOnWindow = false) const
    {
        const QPalette colors = palette();
        std::vector<QColor> grounds = {Palette::cardBackground(colors)};
        if (alsoOnWindow)
            grounds.push_back(colors.color(QPalette::Window));
        for (const QColor& ground : grounds) {
            const QColor foreground = tint.resolve(colors);
            // A badge sits on a wash of its own colour, so the ground is tinted first. With an
            // opacity of 0.0 the ground stays as it is, which is how plain text and symbols are
            // measured.
            const QColor background
                = Palette::composite(Palette::withOpacity(foreground, backgroundOpacity), ground);
            // The foreground may be translucent itself, so it is blended onto the background
            // before the ratio is taken. Measuring the unblended colour would overstate the
            // contrast of the fainter text styles.
            const double ratio
                = Palette::contrastRatio(Palette::composite(foreground, background), background);
            EXPECT_GE(ratio, 2.0) << what << " on " << ground.name().toStdString();
        }
    }
};

TEST_P(Contrast, BadgesTagsAndTextColours)
{
    // The label is passed on as a C string through data(), which requires the style's labels to
    // view null-terminated text.
    for (Severity severity : kAllSeverities)
        expectReadable(
            Palette::severityStyle(severity).tint, 0.14, Palette::severityStyle(severity).label.data());
    for (SignerKind kind : kAllSignerKinds) {
        const auto& style = Palette::signerStyle(kind);
        expectReadable(style.tint, style.backgroundOpacity, style.shortLabel.data());
    }
    for (ESCategory category : kAllCategories)
        expectReadable(
            Palette::categoryStyle(category).tint, 0.0, Palette::categoryStyle(category).label.data());
    expectReadable(Palette::outcomeStyle(true).tint, 0.0, "success");
    expectReadable(Palette::outcomeStyle(false).tint, 0.0, "failure");
    expectReadable(Tint::text(), 0.0, "text", true);
    expectReadable(Tint::secondary(), 0.0, "secondary", true);
    expectReadable(Tint::tertiary(), 0.0, "tertiary", true);
    expectReadable(Tint::accent(), 0.14, "accent chip");
    // Walks the enumeration by number, so the named colours have to be numbered without gaps from
    // 0. A colour numbered 8 or higher would not be covered until the bound is raised.
    for (int name = 0; name < 8; ++name)
        expectReadable(Tint::of(static_cast<Named>(name)), 0.14, "named");
}

INSTANTIATE_TEST_SUITE_P(Palettes, Contrast, ::testing::Bool(),
    [](const auto& info) { return std::string(info.param ? "Dark" : "Light"); });

TEST(PaletteColors, OpaqueTextStylesMatchTheTranslucentOnes)
{
    for (const QPalette& palette : {lightTestPalette(), darkTestPalette()}) {
        const QColor window = palette.color(QPalette::Window);
        const QColor opaque = Palette::secondaryText(palette);
        const QColor painted = Palette::composite(Palette::secondary(palette), window);
        // Blending rounds to whole channel values, so a difference of one step is accepted.
        EXPECT_NEAR(opaque.red(), painted.red(), 1);
        EXPECT_EQ(opaque.alpha(), 255);
        EXPECT_GE(Palette::contrastRatio(Palette::tertiaryText(palette), window), 2.0);
    }
}

TEST(Fonts, TypographicCharactersExistInTheInstalledFonts)
{
    const QFontMetrics metrics(QApplication::font());
    // These are the dashes, arrow, middle dot, ellipsis and curly double quotes. A character that
    // the font lacks would typically show as an empty box.
    for (char32_t character : {U'\u2014', U'\u2013', U'\u2192', U'\u00b7', U'\u2026', U'\u201c', U'\u201d'})
        EXPECT_TRUE(metrics.inFontUcs4(character)) << static_cast<unsigned>(character);
}

TEST(PaletteColors, ContrastRatioBounds)
{
    // The bounds follow from the usual formula (lighter + 0.05) / (darker + 0.05): white on black
    // gives 1.05 / 0.05 = 21, and a colour on itself gives 1.
    EXPECT_NEAR(Palette::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Palette::contrastRatio(Qt::gray, Qt::gray), 1.0, 1e-9);
    // A fully transparent colour must leave the ground unchanged, whatever its own channels hold.
    EXPECT_EQ(Palette::composite(QColor(0, 0, 0, 0), Qt::white), QColor(Qt::white));
}

TEST(TypographyStyles, SizesFallFromLargeTitleToCaption2)
{
    QFont base(QStringLiteral("DejaVu Sans"));
    // The sizes expected below belong to a base of 13 points: 26 for the large title, 12 for a
    // callout and 10 for the smallest caption.
    base.setPointSizeF(13);
    using Typography::Style;
    EXPECT_DOUBLE_EQ(Typography::font(Style::body, base).pointSizeF(), 13);
    EXPECT_DOUBLE_EQ(Typography::font(Style::largeTitle, base).pointSizeF(), 26);
    EXPECT_DOUBLE_EQ(Typography::font(Style::caption2, base).pointSizeF(), 10);
    // The headline is set apart by weight, measured against the base font and not against a fixed
    // value.
    EXPECT_GT(Typography::font(Style::headline, base).weight(), base.weight());
    const QFont mono = Typography::monospaced(Style::callout, base);
    EXPECT_DOUBLE_EQ(mono.pointSizeF(), 12);
}

// What the user sees: every glyph of the monospaced font one width, at each
// style and weight, whichever font the machine's fontconfig prefers (with
// "Noto Sans Mono" installed it is one that reports no fixed pitch).
TEST(TypographyStyles, MonospacedGlyphsAreOneWidth)
{
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setPointSizeF(13);
    using Typography::Style;
    for (Style style : {Style::largeTitle, Style::body, Style::caption2}) {
        for (QFont::Weight weight : {QFont::Normal, QFont::DemiBold}) {
            // The weight is applied after the monospaced font has been chosen, because a bolder
            // face could have other glyph widths than the regular one.
            const QFont mono = Typography::weighted(Typography::monospaced(style, base), weight);
            const QFontMetricsF metrics(mono);
            // Compares four narrow letters with four wide ones. In a proportional font the two
            // strings differ by far more than the 0.01 allowed for rounding.
            EXPECT_NEAR(metrics.horizontalAdvance(QStringLiteral("iiii")),
                metrics.horizontalAdvance(QStringLiteral("MMMM")), 0.01)
                << QFontInfo(mono).family().toStdString() << " " << mono.pointSizeF() << "pt weight "
                << weight;
        }
    }
}

// Counts in every installed family: the ten digits one width, at the base's
// weight, so a column of counts lines up and a changing count holds still.
TEST(TypographyStyles, DigitsAreOneWidthInEveryFamily)
{
    using Typography::Style;
    // The families come from the machine that runs the test, so the number of fonts checked
    // varies, and a failure names the family.
    for (const QString& family : QFontDatabase::families()) {
        QFont base(family);
        base.setPointSizeF(13);
        // A weight other than normal shows whether digits() keeps the base's weight, which is
        // checked after the widths.
        base.setWeight(QFont::DemiBold);
        const QFont digits = Typography::digits(Style::title2, base);
        const QFontMetricsF metrics(digits);
        // The zero serves as the measure for the other nine digits.
        const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
        for (char digit = '1'; digit <= '9'; ++digit)
            EXPECT_NEAR(metrics.horizontalAdvance(QLatin1Char(digit)), zero, 0.01)
                << family.toStdString() << " " << digit;
        EXPECT_EQ(digits.weight(), QFont::DemiBold) << family.toStdString();
        EXPECT_DOUBLE_EQ(digits.pointSizeF(), 17) << family.toStdString();
    }
}

struct IndicatorCase {
    const char* name;
    // A function instead of a palette value, so that the palette is built inside the running test
    // and not while globals are initialised, before the application object exists.
    QPalette (*palette)();
    bool radio;
};

const IndicatorCase kIndicatorCases[] = {
    {"ReviewDarkCheckBox", reviewDarkPalette, false},
    {"ReviewDarkRadio", reviewDarkPalette, true},
    {"DarkCheckBox", darkTestPalette, false},
    {"DarkRadio", darkTestPalette, true},
};

class Indicators : public ::testing::TestWithParam<IndicatorCase> { };

// An unchecked box or choice on a dark palette, drawn by the application's
// style: its outline stands out 3:1 from the fill inside and the window
// around it.
TEST_P(Indicators, AnUncheckedIndicatorIsOutlinedReadablyOnADarkPalette)
{
    const IndicatorCase& test = GetParam();
    std::unique_ptr<QAbstractButton> button;
    if (test.radio)
        button = std::make_unique<QRadioButton>(QStringLiteral("Critical only"));
    else
        button = std::make_unique<QCheckBox>(QStringLiteral("Play sound"));
    const QPalette palette = test.palette();
    button->setPalette(palette);
    button->adjustSize();
    const QImage image = button->grab().toImage();
    QStyleOptionButton option;
    option.initFrom(button.get());
    // The style says where the box or circle lies within the button. Clipping to the image keeps
    // the loop from reading pixels outside it, and the assertion below rejects an empty area,
    // which would otherwise leave nothing to measure.
    const QRect indicator
        = button->style()
              ->subElementRect(test.radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                  &option, button.get())
              .intersected(image.rect());
    ASSERT_FALSE(indicator.isEmpty());
    double best = 1.0;
    for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
        for (int x = indicator.left(); x <= indicator.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A pixel counts by the weaker of its two contrasts, and the best pixel wins. One with
            // 4.0 against the fill but 1.5 against the window scores 1.5, so a result of 3.0 needs
            // a pixel that stands out from both. The search starts at 1.0, the lowest ratio there
            // is.
            best = std::max(best,
                std::min(Palette::contrastRatio(pixel, palette.color(QPalette::Base)),
                    Palette::contrastRatio(pixel, palette.color(QPalette::Window))));
        }
    }
    EXPECT_GE(best, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Palettes, Indicators, ::testing::ValuesIn(kIndicatorCases),
    [](const auto& info) { return std::string(info.param.name); });

// The indicator proxy sits under the destructive one: a marked button still
// draws its label red.
TEST(ApplicationStyle, AMarkedButtonDrawsItsLabelRedOverTheIndicatorProxy)
{
    QPushButton button(QStringLiteral("Remove"));
    // The mark is what makes the style draw this button's label in red; the palette set next
    // decides which red that is.
    DestructiveStyle::mark(&button);
    button.setPalette(reviewDarkPalette());
    button.adjustSize();
    const QImage image = button.grab().toImage();
    const QColor red = DestructiveStyle::textColor(button.palette());
    int reddish = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The comparison covers the whole sum and adds 1 or 0 to the count. Channel
            // differences of 20, 20 and 19 make 59 and count as red; 20 in all three make 60 and
            // do not.
            reddish += std::abs(pixel.red() - red.red()) + std::abs(pixel.green() - red.green())
                    + std::abs(pixel.blue() - red.blue())
                < 60;
        }
    // Glyph edges are blended with the background, so few pixels have the exact red. Asking for
    // more than ten near matches allows for that and still rules out a label in the ordinary text
    // colour.
    EXPECT_GT(reddish, 10);
}

TEST(PlainToolTipText, MarkupIsShownNotInterpreted)
{
    QTextDocument document;
    // Passing the result through a rich text document shows what a reader would see. Unescaped
    // input would lose its tags and come back as "a & b".
    document.setHtml(plainToolTip(QStringLiteral("<b>a</b> & b")));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("<b>a</b> & b"));
    // Empty input must stay empty and not turn into markup around nothing, because Qt shows no
    // tooltip for an empty text.
    EXPECT_TRUE(plainToolTip(QString()).isEmpty());
}

} // namespace
