/*
 * Checks the shared widgets one behaviour at a time, then the code that shares out a table's width
 * among its columns, the strip of filter chips and the split beside a table. Widget tests build a
 * component, send it simulated clicks and keys, and read back its state. Column widths are tested
 * first as plain arithmetic on a table of cases and then on live tables, where the same function
 * supplies the expected figures. Expected sizes come from font metrics where text decides them,
 * and tests of live layouts run pending events before they read a geometry.
 */
#include "Components/Badges.h"
#include "Components/BarList.h"
#include "Components/Card.h"
#include "Components/ColumnFit.h"
#include "Components/Expander.h"
#include "Components/FilterChip.h"
#include "Components/KeyValueRow.h"
#include "Components/ScreenParts.h"
#include "Components/StatTile.h"
#include "Components/StatTileRow.h"
#include "Style/DisplayFormat.h"
#include "Style/Palette.h"
#include "Style/PlainToolTip.h"
#include "Style/Typography.h"
#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

using Palette::Named;
using Palette::Tint;

class Components : public UiTest { };

// Numbers keys and labels from 1 in the order given: items({5, 3}) makes key1 with 5 and key2 with
// 3, so row 1 of a list is key2.
std::vector<CountItem> items(std::initializer_list<std::int64_t> counts)
{
    std::vector<CountItem> list;
    int index = 0;
    for (std::int64_t count : counts) {
        ++index;
        list.push_back({"key" + std::to_string(index), "Label " + std::to_string(index), count});
    }
    return list;
}

TEST_F(Components, BarListWithoutItemsShowsOnlyNoData)
{
    BarList list({}, Tint::accent(), false, [](const CountItem&) {});
    list.resize(300, list.sizeHint().height());
    EXPECT_EQ(QString::fromLatin1(BarList::kEmptyText), QStringLiteral("No data"));
    // With no rows, even a point inside the widget belongs to none.
    EXPECT_EQ(list.rowAt(QPoint(10, 2)), std::nullopt);
    EXPECT_EQ(
        list.sizeHint().height(), QFontMetrics(Typography::font(Typography::Style::callout)).height() + 8);
}

TEST_F(Components, BarListWidths)
{
    // An empty list and one of zeros both report a maximum of 1, so the maximum can serve as a
    // divisor.
    EXPECT_EQ(BarList::maxCount({}), 1);
    const auto zeros = items({0, 0, 0});
    EXPECT_EQ(BarList::maxCount(zeros), 1);
    for (const CountItem& item : zeros)
        EXPECT_DOUBLE_EQ(BarList::barWidth(300, item.count, BarList::maxCount(zeros)), 4.0);
    const auto ones = items({1, 1});
    EXPECT_DOUBLE_EQ(BarList::barWidth(300, 1, BarList::maxCount(ones)), 300.0);
    const auto ranked = items({8, 3, 0});
    EXPECT_EQ(BarList::maxCount(ranked), 8);
    // The width is proportional to the largest count: 300 * 3 / 8 = 112.5. A count of 0 would give
    // nothing to see and gets 4 instead.
    EXPECT_DOUBLE_EQ(BarList::barWidth(300, 3, 8), 112.5);
    EXPECT_DOUBLE_EQ(BarList::barWidth(300, 0, 8), 4.0);
}

TEST_F(Components, BarListWithoutOnSelectIgnoresClicksAndKeys)
{
    BarList list(items({5, 3}), Tint::accent(), false);
    list.resize(300, list.sizeHint().height());
    list.show();
    // Without a callback the list must also stay out of the Tab order, and neither the click nor
    // the key may leave a current row behind.
    EXPECT_EQ(list.focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.rowRect(0).center());
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.currentRow(), std::nullopt);
}

TEST_F(Components, BarListSelectsByClickAndKeys)
{
    std::vector<std::string> chosen;
    BarList list(items({5, 3, 1}), Tint::of(Named::purple), true,
        [&](const CountItem& item) { chosen.push_back(item.key); });
    list.resize(300, list.sizeHint().height());
    list.show();
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.rowRect(1).center());
    EXPECT_EQ(chosen, (std::vector<std::string>{"key2"}));
    // A click in the spacing between rows selects nothing.
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(10, list.rowRect(0).bottom() + 3));
    // Still the one choice from the click on row 1.
    EXPECT_EQ(chosen.size(), 1u);

    chosen.clear();
    list.setItems(items({5, 3, 1}));
    // Four presses of Down end on the last of three rows from wherever they start: with no current
    // row they go 0, 1, 2, 2. Up then leads to row 1, which is key2, and Return and Space choose
    // it once each.
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down); // stays on the last row
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::keyClick(&list, Qt::Key_Return);
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_EQ(chosen, (std::vector<std::string>{"key2", "key2"}));
}

TEST_F(Components, StatTileRunsItsActionOnceFromAnywhere)
{
    int runs = 0;
    StatTile tile(QStringLiteral("Events"), QStringLiteral("12,345"), QStringLiteral("1 capture(s)"),
        QStringLiteral("doc.text.magnifyingglass"), Tint::accent(), [&] { ++runs; });
    tile.resize(220, tile.sizeHint().height());
    tile.show();
    EXPECT_EQ(tile.focusPolicy(), Qt::StrongFocus);
    // Three pixels from the bottom right corner, away from icon and text, to show that the whole
    // tile takes the click.
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(tile.width() - 3, tile.height() - 3));
    EXPECT_EQ(runs, 1);
    QTest::keyClick(&tile, Qt::Key_Return);
    QTest::keyClick(&tile, Qt::Key_Space);
    // One run from the click and one from each key; a click handled twice would already fail the
    // check above.
    EXPECT_EQ(runs, 3);
}

TEST_F(Components, StatTileDetailStandsInTheTextColumnAndWraps)
{
    StatTile tile(QStringLiteral("Failures"), QStringLiteral("12"),
        QStringLiteral("logins, sudo, OD changes\u2026"), QStringLiteral("xmark.octagon"),
        Tint::of(Named::red));
    // The left padding, the icon and a gap of 12 between icon and text.
    const int textLeft = StatTile::kPadding + StatTile::kIconSide + 12;
    const QFontMetrics detail(Typography::font(Typography::Style::caption2, tile.font()));
    for (int width : {420, 150}) {
        // The height follows from the width, so it has to be asked for again at each width before
        // the rectangles are read.
        tile.resize(width, tile.heightForWidth(width));
        const QRect box = tile.detailRect();
        EXPECT_EQ(box.left(), textLeft) << width; // beside the icon, not under it
        // QRect::right() is the last column inside the rectangle, hence the -1: with a padding of
        // 14, a tile 420 wide would have its text end at column 405.
        EXPECT_EQ(box.right(), width - StatTile::kPadding - 1) << width;
        EXPECT_LE(box.bottom(), tile.height() - StatTile::kPadding) << width;
        // Wide enough: one line; narrow: wrapped, never elided, the tile taller.
        EXPECT_EQ(box.height() >= 2 * detail.height(), width == 150) << width;
    }
    // Wrapping costs height, and heightForWidth has to report it or a layout would cut the detail
    // off.
    EXPECT_GT(tile.heightForWidth(150), tile.heightForWidth(420));
}

// A row too narrow for a title beside its icon puts every icon above its
// text; widened again, the icons go back beside. A title that grows later
// is measured too.
TEST_F(Components, StatTileRowPutsEveryIconAboveWhereATitleWouldBeCut)
{
    StatTileRow row;
    const std::array<const char*, 3> titles = {"Users", "Untrusted code", "Events"};
    for (const char* title : titles)
        row.addTile(new StatTile(QString::fromLatin1(title), QStringLiteral("25"),
            QStringLiteral("2 capture(s)"), QStringLiteral("person.2"), Tint::of(Named::teal)));
    row.show();
    const QFontMetrics caption(Typography::font(Typography::Style::caption, row.font()));
    // True only when all tiles agree, so a row with mixed arrangements fails either way it is
    // asked.
    const auto arrangedAs = [&](StatTile::Arrangement arrangement) {
        return std::all_of(row.tiles().begin(), row.tiles().end(),
            [&](const StatTile* tile) { return tile->arrangement() == arrangement; });
    };
    // Resizes twice: the first pass can switch the arrangement, and with it the height the row
    // needs, so the second asks for the height again. With one pass the tiles could still have the
    // height of the old arrangement.
    const auto settle = [&](int width) {
        row.resize(width, row.heightForWidth(width));
        QCoreApplication::processEvents();
        row.resize(width, row.heightForWidth(width)); // the height the new arrangement needs
        QCoreApplication::processEvents();
    };

    settle(900);
    EXPECT_TRUE(arrangedAs(StatTile::Arrangement::iconBeside));
    // Kept to show later that putting the icons above the text makes the tiles taller.
    const int besideHeight = row.tiles()[1]->height();

    // "Untrusted code" needs more than the column beside a 34-point icon leaves.
    // Each column leaves the title room above its icon, not beside it.
    const int column
        = 2 * StatTile::kPadding + caption.horizontalAdvance(QStringLiteral("Untrusted code")) + 4;
    // Three columns and the two gaps between them. Each column holds the longest title with 4
    // pixels to spare, but not the icon and its gap as well.
    const int narrow = 3 * column + 2 * StatTileRow::kSpacing;
    settle(narrow);
    EXPECT_TRUE(arrangedAs(StatTile::Arrangement::iconAbove));
    for (const StatTile* tile : row.tiles()) {
        EXPECT_LE(caption.horizontalAdvance(tile->title()), tile->titleRect().width())
            << tile->title().toStdString();
        // The title starts below the icon's bottom edge, so the two cannot overlap.
        EXPECT_GE(tile->titleRect().top(), StatTile::kPadding + StatTile::kIconSide)
            << tile->title().toStdString();
        EXPECT_LE(tile->detailRect().bottom(), tile->height() - StatTile::kPadding)
            << tile->title().toStdString();
    }
    EXPECT_GT(row.tiles()[1]->height(), besideHeight);

    settle(900);
    EXPECT_TRUE(arrangedAs(StatTile::Arrangement::iconBeside));
    const QString longTitle = QStringLiteral("Users of every capture opened in this window since it started");
    // Makes sure the new title cannot fit, whatever the font; otherwise the arrangement would have
    // no reason to change.
    ASSERT_GT(caption.horizontalAdvance(longTitle), row.tiles()[0]->width());
    row.tiles()[0]->setContent(
        longTitle, QStringLiteral("2"), std::nullopt, QStringLiteral("person.2"), Tint::of(Named::teal));
    // The row's size stays the same here. The change of content alone has to make it measure its
    // titles again.
    QCoreApplication::processEvents();
    EXPECT_TRUE(arrangedAs(StatTile::Arrangement::iconAbove));
}

// A rule between a screen's parts is the palette's divider colour over the
// window, light and dark, never the text colour.
TEST_F(Components, DividersDrawInTheDividerColour)
{
    for (const QPalette& palette : {lightTestPalette(), reviewDarkPalette()}) {
        QWidget page;
        page.setPalette(palette);
        page.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&page);
        QFrame* rule = ScreenParts::divider(&page);
        layout->addWidget(rule);
        page.resize(200, 40);
        page.show();
        QCoreApplication::processEvents();
        const QImage image = page.grab().toImage();
        const QColor drawn = image.pixelColor(rule->geometry().center());
        // The divider colour is blended over the window colour first, because the grabbed pixel
        // holds the result of painting one on the other.
        const QColor want = Palette::composite(Palette::divider(palette), palette.color(QPalette::Window));
        // Each channel may be off by 2 to allow for rounding in the blend.
        EXPECT_NEAR(drawn.red(), want.red(), 2) << want.name().toStdString();
        EXPECT_NEAR(drawn.green(), want.green(), 2) << want.name().toStdString();
        EXPECT_NEAR(drawn.blue(), want.blue(), 2) << want.name().toStdString();
        EXPECT_EQ(rule->height(), 1);
    }
}

TEST_F(Components, StatTileWithoutActionIgnoresClicks)
{
    StatTile tile(QStringLiteral("Users"), QStringLiteral("4"), std::nullopt, QStringLiteral("person.2"),
        Tint::of(Named::teal));
    tile.resize(220, tile.sizeHint().height());
    tile.show();
    // Leaving out the last argument means no action, which also keeps the tile from taking the
    // focus.
    EXPECT_FALSE(tile.hasAction());
    EXPECT_EQ(tile.focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(&tile, Qt::LeftButton, {}, tile.rect().center());
    QTest::keyClick(&tile, Qt::Key_Return); // nothing to call: no crash
    EXPECT_EQ(tile.detail(), std::nullopt);
}

TEST_F(Components, CompactBadgesShowTheSymbolAloneAndKeepTheSignerHelp)
{
    for (SignerKind kind : kAllSignerKinds) {
        SignerBadge full(kind, false);
        SignerBadge compact(kind, true);
        // The full and the compact badge carry the same tool tip; for the compact one, which has
        // no text, it is the only place where the signer's name can be read.
        EXPECT_EQ(full.toolTip(), DisplayFormat::fromUtf8(label(kind)));
        EXPECT_EQ(compact.toolTip(), DisplayFormat::fromUtf8(label(kind)));
        EXPECT_TRUE(compact.badge().text.isEmpty());
        EXPECT_EQ(compact.badge().paddingH, 3);
        EXPECT_EQ(full.badge().paddingH, 6);
        // Follows from dropping the text and from the narrower padding, 3 a side instead of 6.
        EXPECT_LT(compact.sizeHint().width(), full.sizeHint().width());
    }
    SeverityBadge severity(Severity::high, true);
    EXPECT_TRUE(severity.badge().text.isEmpty());
    // Severity badges have their own pair of paddings, 4 when compact and 7 when full.
    EXPECT_EQ(severity.badge().paddingH, 4);
    EXPECT_EQ(SeverityBadge(Severity::high).badge().text, QStringLiteral("High"));
    EXPECT_EQ(SeverityBadge(Severity::high).badge().paddingH, 7);
}

TEST_F(Components, OutcomeBadges)
{
    // No outcome is a case of its own: a middle dot in the faintest tint with an explaining tool
    // tip, so that it is not mistaken for a failure.
    OutcomeBadge none(std::optional<bool>{});
    EXPECT_EQ(none.badge().text, QStringLiteral("\u00b7"));
    EXPECT_EQ(none.toolTip(), QStringLiteral("This event type has no success/failure outcome"));
    EXPECT_EQ(none.badge().tint, Tint::tertiary());
    ESEvent failed;
    failed.success = false;
    // Built from an event here, where the badge above was built from an optional; both ways lead
    // to the same set of looks.
    OutcomeBadge failure(failed);
    EXPECT_EQ(failure.badge().symbol, QStringLiteral("xmark.octagon.fill"));
    EXPECT_EQ(failure.toolTip(), QStringLiteral("Failure"));
    EXPECT_EQ(failure.badge().tint, Tint::of(Named::red));
    EXPECT_EQ(ResultBadge(true).toolTip(), QStringLiteral("Success"));
    EXPECT_EQ(CategoryTag(ESCategory::auth).badge().text, QStringLiteral("Auth"));
    EXPECT_EQ(CategoryTag(ESCategory::auth).badge().backgroundOpacity, 0.0);
}

TEST_F(Components, KeyValueRowCopiesTheValueAsGiven)
{
    KeyValueRow row(QStringLiteral("Team"), QString());
    // The dash stands in for an empty value on screen only. The copy actions below must put the
    // empty value on the clipboard, not the dash.
    EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral("\u2014"));
    // Plain text keeps a value such as <b>x</b> from being shown as bold formatting.
    EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("value"))->textFormat(), Qt::PlainText);
    std::unique_ptr<QMenu> menu(row.makeContextMenu(nullptr));
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Copy Value"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Copy \u201cTeam: \u2026\u201d"));

    // Gives the clipboard a known text, so that copying an empty value can be told from copying
    // nothing at all.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    actions[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    actions[1]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Team: "));

    KeyValueRow filled(QStringLiteral("a&b"), QStringLiteral("<b>x</b>"), true);
    EXPECT_EQ(filled.findChild<QLabel*>(QStringLiteral("value"))->text(), QStringLiteral("<b>x</b>"));
    std::unique_ptr<QMenu> second(filled.makeContextMenu(nullptr));
    // A single ampersand in a menu text marks a shortcut letter, so the key's is doubled there.
    // The copied text keeps the single one.
    EXPECT_EQ(second->actions()[1]->text(), QStringLiteral("Copy \u201ca&&b: \u2026\u201d"));
    second->actions()[1]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a&b: <b>x</b>"));
}

TEST_F(Components, KeyTextFollowsAPaletteChange)
{
    QWidget host;
    host.setPalette(lightTestPalette());
    auto* row = new KeyValueRow(QStringLiteral("Team"), QStringLiteral("x"), false, &host);
    host.show();
    auto* key = row->findChild<QLabel*>(QStringLiteral("key"));
    // Lightness runs from 0 to 255, so 128 splits dark text from light. The palette is changed on
    // the host and not on the row, which has to pick it up through inheritance.
    EXPECT_LT(key->palette().color(QPalette::WindowText).lightness(), 128);
    host.setPalette(darkTestPalette());
    EXPECT_GT(key->palette().color(QPalette::WindowText).lightness(), 128); // not dark text on a dark window
}

TEST_F(Components, FilterChipCallsOnceFromItsRemoveSymbol)
{
    int removed = 0;
    FilterChip chip(QStringLiteral("user <root>"), [&] { ++removed; });
    chip.resize(chip.sizeHint());
    chip.show();
    // The text is not a button: only the remove symbol, or the Delete key further down, may remove
    // the filter.
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(4, chip.height() / 2)); // on the text
    EXPECT_EQ(removed, 0);
    QTest::mouseClick(&chip, Qt::LeftButton, {}, chip.removeRect().center());
    EXPECT_EQ(removed, 1);
    QTest::keyClick(&chip, Qt::Key_Delete);
    EXPECT_EQ(removed, 2);
    // Qt may read a tool tip with tags in it as rich text and swallow "<root>", so the expected
    // text goes through plainToolTip as well.
    EXPECT_EQ(chip.toolTip(), plainToolTip(QStringLiteral("user <root>")));
}

TEST_F(Components, ExpanderToggles)
{
    auto* content = new QLabel(QStringLiteral("content"));
    Expander expander(new QLabel(QStringLiteral("header")), content);
    expander.show();
    QSignalSpy changed(&expander, &Expander::expandedChanged);
    EXPECT_FALSE(expander.isExpanded());
    EXPECT_FALSE(content->isVisible());
    // The description tells a screen reader the state that others see from the header.
    EXPECT_EQ(expander.headerRow()->accessibleDescription(), QStringLiteral("collapsed"));
    QTest::mouseClick(expander.headerRow(), Qt::LeftButton, {}, expander.headerRow()->rect().center());
    EXPECT_TRUE(expander.isExpanded());
    EXPECT_TRUE(content->isVisible());
    EXPECT_EQ(expander.headerRow()->accessibleDescription(), QStringLiteral("expanded"));
    QTest::keyClick(expander.headerRow(), Qt::Key_Space);
    EXPECT_FALSE(expander.isExpanded());
    expander.setExpanded(false); // no change, no signal
    // The click and the key each count once; setting the state it already has adds nothing.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(Components, ExpanderOpensWithASpringAndFadesItsContentIn)
{
    // The spring starts at rest, settles at 1 and barely overshoots.
    EXPECT_EQ(Expander::spring(0), 0.0);
    EXPECT_EQ(Expander::spring(1), 1.0);
    // Samples the curve in steps of 0.01, end points left out. The peak must come within 0.001 of
    // the end value and exceed it by less than 2 percent.
    double peak = 0;
    for (int step = 1; step < 100; ++step)
        peak = std::max(peak, Expander::spring(step / 100.0));
    EXPECT_GT(peak, 0.999);
    EXPECT_LT(peak, 1.02);
    EXPECT_GT(Expander::spring(0.5), 0.9); // most of the way by half time

    auto* content = new QLabel(QStringLiteral("content\nof three\nlines"));
    Expander expander(new QLabel(QStringLiteral("header")), content);
    expander.resize(300, 200);
    expander.show();
    // The animation runs only on screen, as the last step of this test shows, so the window has to
    // be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&expander));
    expander.setExpanded(true);
    // At once: the state, the content shown but closed and transparent.
    EXPECT_TRUE(expander.isExpanded());
    EXPECT_TRUE(expander.isAnimating());
    EXPECT_TRUE(content->isVisible());
    // The fade sits on the widget around the content, not on the content itself, and so does the
    // height limit checked below.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(content->parentWidget()->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_LT(fade->opacity(), 0.5);
    // Waits for the end of the animation instead of a fixed time; the 3000 milliseconds are only
    // the point at which the test gives up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !expander.isAnimating(); }, 3000));
    EXPECT_EQ(expander.openness(), 1.0);
    // The effect and the height limit have to go once the section is open. A limit left behind
    // would cut off content that grows later.
    EXPECT_EQ(content->parentWidget()->graphicsEffect(), nullptr);
    EXPECT_EQ(content->parentWidget()->maximumHeight(), QWIDGETSIZE_MAX);

    expander.setExpanded(false);
    EXPECT_TRUE(content->isVisible()); // fading out
    ASSERT_TRUE(QTest::qWaitFor([&] { return !expander.isAnimating(); }, 3000));
    // Hidden only when the animation is over; hiding it at once would leave nothing to fade.
    EXPECT_FALSE(content->isVisible());
    EXPECT_EQ(expander.openness(), 0.0);

    // Off screen the change is immediate.
    expander.hide();
    expander.setExpanded(true);
    EXPECT_FALSE(expander.isAnimating());
    EXPECT_EQ(expander.openness(), 1.0);
}

TEST_F(Components, EveryKeyIsSecondaryAndOnItsValuesBaseline)
{
    // A detail pane: a page on the Base role, whose labels draw with Text.
    QWidget page;
    page.setPalette(lightTestPalette());
    // Qt derives a child's foreground role from the background role it inherits: on Base it is
    // Text, not WindowText. A key that set its colour for WindowText alone would show the wrong
    // colour here.
    page.setBackgroundRole(QPalette::Base);
    page.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&page);
    layout->addWidget(new KeyValueRow(QStringLiteral("Event time"), QStringLiteral("Sep 27"), false, &page));
    layout->addWidget(new KeyValueRow(QStringLiteral("Path"), QStringLiteral("/tmp/a b"), true, &page));
    QWidget* technique = ScreenParts::techniqueRow("T1059.004", QStringLiteral("t."), &page);
    layout->addWidget(technique);
    page.resize(500, 200);
    page.show();
    QApplication::processEvents();

    const QColor secondary = Palette::secondaryText(page.palette());
    std::vector<std::pair<QLabel*, QLabel*>> rows;
    for (KeyValueRow* row : page.findChildren<KeyValueRow*>())
        rows.emplace_back(
            row->findChild<QLabel*>(QStringLiteral("key")), row->findChild<QLabel*>(QStringLiteral("value")));
    // The technique row has a link where the others have a value, under a name that starts with
    // the prefix passed in, "t.".
    rows.emplace_back(technique->findChild<QLabel*>(QStringLiteral("key")),
        technique->findChild<QLabel*>(QStringLiteral("t.techniqueLink")));
    // Two key-value rows and the technique row; a row missed by the search would otherwise go
    // unchecked.
    ASSERT_EQ(rows.size(), 3u);
    // The baseline of a label's first line in window coordinates, for text that starts at the top:
    // a label at y 40 with a top margin of 2 and an ascent of 11 has it at 53.
    auto baseline = [](const QLabel* label) {
        return label->mapTo(label->window(), QPoint(0, 0)).y() + label->contentsMargins().top()
            + QFontMetrics(label->font()).ascent();
    };
    for (const auto& [key, value] : rows) {
        ASSERT_NE(key, nullptr);
        ASSERT_NE(value, nullptr);
        // Asks for the colour of the role the label really draws with, for the reason given at the
        // page's background role.
        EXPECT_EQ(key->palette().color(key->foregroundRole()), secondary) << key->text().toStdString();
        EXPECT_EQ(key->font(), rows.front().first->font()) << key->text().toStdString();
        EXPECT_NEAR(baseline(key), baseline(value), 1) << key->text().toStdString();
    }
    EXPECT_EQ(rows.back().first->text(), QStringLiteral("ATT&CK"));
}

TEST_F(Components, CardHeaderLeavesRoomForItsTitle)
{
    Card titled(QStringLiteral("Activity"), QStringLiteral("waveform.path.ecg"));
    Card plain;
    int left = 0, top = 0, right = 0, bottom = 0;
    plain.contentLayout()->getContentsMargins(&left, &top, &right, &bottom);
    // A card without a title has the plain margin of 16 on top. With one, the top margin also
    // holds the header, so it must be more than 28, while the left margin stays 16.
    EXPECT_EQ(top, 16);
    titled.contentLayout()->getContentsMargins(&left, &top, &right, &bottom);
    EXPECT_GT(top, 16 + 12);
    EXPECT_EQ(left, 16);
}

} // namespace

namespace {

// One call of fittedColumnWidths and the widths it must return.
struct FitCase {
    const char* name;
    std::vector<ColumnSpan> columns;
    int available;
    // Index of the column that takes the room left over; -1, or an index past the end, means the
    // last.
    int stretch;
    std::vector<int> widths;
    // Left empty, it stands for columns not measured yet, and a text column then aims for its
    // ideal.
    std::vector<int> content = {}; // measured widest values
};

// Each entry is a minimum and an ideal. These add up to 190 and 460, the two limits the first
// cases are built around.
const std::vector<ColumnSpan> kThree = {{50, 100}, {40, 60}, {100, 300}};
// A pid-like identifier, a plain column and the wide one.
const std::vector<ColumnSpan> kIdentified = {{40, 55, ColumnFill::whole}, {50, 100}, {100, 300}};
// A pid, a user, a process and the wide column: 250 of minimums.
const std::vector<ColumnSpan> kTexts
    = {{40, 55, ColumnFill::whole}, {50, 100, ColumnFill::text}, {60, 140, ColumnFill::text}, {100, 300}};

// Two cases worked through. In APlainColumnSharesWithTheWideColumn the ideals fit: 525 - 40 - 100
// - 300 leaves 85, and the last column becomes 385. In ANumberTakesItsRoomBeforeTheTexts the
// number takes 70 and the other minimums 210 of the 330; the last 50 are split 100 : 140, about 21
// and 29, which gives 71 and 89.
const FitCase kFitCases[] = {
    // 190 of minimums, 270 wanted above them.
    {"RoomForEveryIdealWidensTheStretchingColumn", kThree, 500, -1, {100, 60, 340}},
    {"ExactlyTheIdeals", kThree, 460, -1, {100, 60, 300}},
    // 135 of the 270 wanted: each column gets half of what it wants.
    {"LittleRoomIsSharedByWhatEachWants", kThree, 325, -1, {75, 50, 200}},
    {"BelowTheMinimumsEveryColumnAtItsMinimum", kThree, 120, -1, {50, 40, 100}},
    {"TheFirstColumnCanStretch", kThree, 500, 0, {140, 60, 300}},
    {"AnOutOfRangeStretchMeansTheLast", kThree, 500, 7, {100, 60, 340}},
    {"NoColumns", {}, 300, -1, {}},
    // An identifier wider than its ideal keeps its whole value even below the
    // other minimums; a text column may still be cut there.
    {"AnIdentifierIsNeverNarrowerThanItsValues", kIdentified, 100, -1, {70, 50, 100}, {70, 160, 0}},
    {"AShortIdentifierKeepsItsMinimum", kIdentified, 100, -1, {40, 50, 100}, {20, 0, 0}},
    // A plain column grows towards its ideal beside the wide one, not to its content.
    {"APlainColumnSharesWithTheWideColumn", kIdentified, 525, -1, {40, 100, 385}, {30, 160, 900}},
    {"PlainColumnsAndTheWideOneShareByWhatEachWants", {{50, 100}, {100, 300}}, 300, -1, {80, 220}},
    // 100 above the minimums for texts that want 40 and 140, shared 100 : 140,
    // the first capped at its value; the wide column keeps its minimum.
    {"TheTextsGetTheRoomFirst", kTexts, 350, -1, {40, 90, 120, 100}, {30, 90, 200, 0}},
    {"EveryTextWholeThenTheWideColumn", kTexts, 500, -1, {40, 90, 200, 170}, {30, 90, 200, 0}},
    // A text's room is its widest value, not its ideal: the rest is the wide column's.
    {"AShortTextLeavesItsIdealToTheWideColumn", kTexts, 600, -1, {40, 50, 80, 430}, {30, 20, 80, 0}},
    {"AnUnmeasuredTextTakesItsIdeal", kTexts, 600, -1, {40, 100, 140, 320}},
    {"BelowTheMinimumsTheTextsAndTheWideColumnKeepTheirs", kTexts, 200, -1, {40, 50, 60, 100},
        {30, 90, 200, 0}},
    {"ANumberIsNeverCut", kTexts, 200, -1, {70, 50, 60, 100}, {70, 90, 200, 0}},
    // A number wider than its ideal takes its room before the texts.
    {"ANumberTakesItsRoomBeforeTheTexts", kTexts, 330, -1, {70, 71, 89, 100}, {70, 90, 200, 0}},
};

// Needs no UI fixture, since the function under test works on plain numbers.
class ColumnFit : public testing::TestWithParam<FitCase> { };

int fittedWidth(const std::vector<ColumnSpan>& columns)
{
    int width = 0;
    for (const ColumnSpan& column : columns)
        width += column.ideal;
    // 42 more than the ideals add up to, so the stretching column must end up wider than its
    // ideal.
    return width + 42;
}

TEST_P(ColumnFit, Widths)
{
    const FitCase& fit = GetParam();
    EXPECT_EQ(fittedColumnWidths(fit.columns, fit.available, fit.stretch, fit.content), fit.widths);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnFit, testing::ValuesIn(kFitCases),
    [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST_F(Components, ColumnFitterFollowsTheViewportUntilTheUserDragsAColumn)
{
    QStandardItemModel model(3, 3);
    QTableView table;
    table.setModel(&model);
    table.verticalHeader()->hide();
    // Without scroll bars the viewport is the table's width less its frame, which is what the
    // resize below counts on.
    table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* fitter = new ColumnFitter(table, kThree);
    // The figures are points, in pixels of the table's font.
    const std::vector<ColumnSpan> pixels = scaledColumns(kThree, columnScale(table.font()));
    EXPECT_EQ(fitter->columns()[0].minimum, pixels[0].minimum);
    table.resize(fittedWidth(pixels) + 2 * table.frameWidth(), 200);
    table.show();
    QCoreApplication::processEvents();
    const int width = table.viewport()->width();
    // Uses the real viewport width and the fitter's own measurements, so this checks that the
    // fitter applies the arithmetic, which the cases above test by itself.
    const std::vector<int> expected = fittedColumnWidths(pixels, width, -1, fitter->content());
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(table.columnWidth(column), expected[static_cast<std::size_t>(column)]) << column;

    // A column dragged below its minimum snaps back; from then on the widths are the user's.
    table.horizontalHeader()->resizeSection(0, 20);
    // Resizing a section from code reaches the fitter the same way as a drag of its edge.
    EXPECT_EQ(table.columnWidth(0), pixels[0].minimum);
    EXPECT_TRUE(fitter->userResized());
    table.resize(table.width() + 200, 200);
    QCoreApplication::processEvents();
    // With 200 pixels more there is ample room for the ideals, so a fitter still at work would
    // widen this column from its minimum.
    EXPECT_EQ(table.columnWidth(0), pixels[0].minimum);
    EXPECT_EQ(table.columnWidth(1), expected[1]);
}

// A shown table holding the focus, as the screens' tables do: its destruction sends
// events (the focus leaving it, its viewport going) through the fitter's filter when
// it is no longer a QTableView; the sanitized run reports any call into it.
TEST_F(Components, ColumnFitterLetsItsFocusedTableGo)
{
    QStandardItemModel model(3, 3);
    QWidget window;
    auto* table = new QTableView(&window);
    table->setModel(&model);
    new ColumnFitter(*table, kThree);
    showExposed(window, {400, 200});
    table->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(table->hasFocus());
    // Becomes null when the viewport is destroyed, which shows that it went with its table.
    QPointer<QWidget> viewport = table->viewport();
    delete table;
    EXPECT_TRUE(viewport.isNull());
    // Delivers whatever the deletion left in the queue, so that a late event to the fitter would
    // surface within this test.
    QCoreApplication::processEvents();
}

TEST_F(Components, ColumnFitterWidensAnIdentifierToItsWidestValue)
{
    QStandardItemModel model(300, 3);
    for (int row = 0; row < model.rowCount(); ++row) {
        model.setItem(row, 0, new QStandardItem(QString::number(row)));
        model.setItem(row, 1, new QStandardItem(QStringLiteral("text")));
        model.setItem(row, 2, new QStandardItem(QStringLiteral("the wide column")));
    }
    // The widest pid comes in later, among rows the sample spreads over.
    model.setItem(299, 0, new QStandardItem(QStringLiteral("4294967295 (a long identifier)")));
    QTableView table;
    table.setModel(&model);
    table.verticalHeader()->hide();
    auto* fitter = new ColumnFitter(table, kIdentified);
    // Even at 300 pixels, too few for all columns, the identifier keeps its whole value and the
    // plain column beside it drops to its minimum.
    table.resize(300, 200); // below the minimums: the table scrolls, the identifier stays whole
    table.show();
    QCoreApplication::processEvents();
    const QFontMetrics metrics(table.font());
    // At least, not exactly, as a cell also needs some margin around its text.
    EXPECT_GE(
        table.columnWidth(0), metrics.horizontalAdvance(QStringLiteral("4294967295 (a long identifier)")));
    EXPECT_EQ(table.columnWidth(1), fitter->columns()[1].minimum);

    // New rows that are wider widen it again.
    model.appendRow({new QStandardItem(QStringLiteral("an even longer one: 123456789012345")),
        new QStandardItem(), new QStandardItem()});
    // The fitter has to notice the new row by itself: nothing here resizes the table or asks for a
    // fit.
    QCoreApplication::processEvents();
    EXPECT_GE(table.columnWidth(0),
        metrics.horizontalAdvance(QStringLiteral("an even longer one: 123456789012345")));

    // So does a value changed in place.
    const QString changed = QStringLiteral("changed in place: 12345678901234567890");
    model.item(5, 0)->setText(changed);
    QCoreApplication::processEvents();
    EXPECT_GE(table.columnWidth(0), metrics.horizontalAdvance(changed));
}

TEST_F(Components, ColumnFitterWidensAnIdentifierTheSampleMissedWhenItsRowShows)
{
    // Far more rows than the fitter samples; one long value among rows it steps over.
    constexpr int kRows = 5000;
    // The row has to be one the sample passes over. The assertion below fails with a message if a
    // change to the sampling makes it find this row.
    constexpr int kLong = 3001;
    QStandardItemModel model(kRows, 2);
    for (int row = 0; row < kRows; ++row) {
        model.setItem(row, 0, new QStandardItem(QStringLiteral("id")));
        model.setItem(row, 1, new QStandardItem(QStringLiteral("text")));
    }
    const QString longValue = QStringLiteral("an identifier the sample stepped over");
    model.setItem(kLong, 0, new QStandardItem(longValue));
    QTableView table;
    table.setModel(&model);
    table.verticalHeader()->hide();
    auto* fitter = new ColumnFitter(table, {{40, 55, ColumnFill::whole}, {100, 300}});
    showExposed(table, {600, 300});
    const QFontMetrics metrics(table.font());
    // A precondition, not the result: if the column were wide enough already, scrolling to the row
    // would prove nothing.
    ASSERT_LT(table.columnWidth(0), metrics.horizontalAdvance(longValue)) << "the sample found it";
    QSignalSpy floors(fitter, &ColumnFitter::floorChanged);

    table.scrollTo(model.index(kLong, 0), QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    EXPECT_GE(table.columnWidth(0), metrics.horizontalAdvance(longValue));
    // Exactly one signal for one widening; more would make listeners such as the splitter lay out
    // again for nothing.
    EXPECT_EQ(floors.count(), 1);
}

// Rows replaced whole, as a filter or a search replaces them, or reordered
// in place, as a sort does.
class RebuiltRows : public QAbstractTableModel {
public:
    explicit RebuiltRows(std::vector<QStringList> rows)
        : m_rows(std::move(rows))
    { }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat table: a valid parent is a cell, and cells have no children.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // QStringList::value gives an empty string for a column past the end of a short row, where
        // operator[] would be out of range.
        return m_rows[static_cast<std::size_t>(index.row())].value(index.column());
    }
    void filter(std::vector<QStringList> rows)
    {
        // The rows may change only between these two calls, since views drop their indexes and
        // selections on the reset.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    // Ignores the column and the order and just reverses the rows. The tests need rows that move
    // under a layout change instead of a reset, not a real ordering.
    void sort(int, Qt::SortOrder) override
    {
        emit layoutAboutToBeChanged();
        std::reverse(m_rows.begin(), m_rows.end());
        emit layoutChanged();
    }

private:
    std::vector<QStringList> m_rows;
};

// The four cases combine two ways of changing the rows with fitted and with dragged widths.
struct RebuildCase {
    const char* name;
    bool sort; // else a filter that leaves only the short rows
    bool dragged; // the user set the widths first
};

const RebuildCase kRebuildCases[] = {
    {"AFilter", false, false},
    {"ASort", true, false},
    {"AFilterAfterADrag", false, true},
    {"ASortAfterADrag", true, true},
};

class ColumnFitterRebuild : public testing::TestWithParam<RebuildCase> { };

// A filter, a search or a sort moves no column edge, fitted or dragged; other
// captures (startAfresh) are fitted again, the user's widths forgotten.
TEST_P(ColumnFitterRebuild, ColumnsStayWhereTheReaderLeftThemUntilOtherCaptures)
{
    const RebuildCase& rebuild = GetParam();
    const QString longName = QStringLiteral("com.apple.a.rather.long.process.name");
    std::vector<QStringList> rows;
    // Only row 7 has the long name, so removing that row leaves nothing that needs the wide
    // column.
    for (int row = 0; row < 20; ++row)
        rows.push_back({QString::number(100 + row), row == 7 ? longName : QStringLiteral("sh"),
            QStringLiteral("details")});
    RebuiltRows model(rows);
    QTableView table;
    table.setModel(&model);
    table.verticalHeader()->hide();
    auto* fitter
        = new ColumnFitter(table, {{40, 55, ColumnFill::whole}, {60, 140, ColumnFill::text}, {100, 300}});
    showExposed(table, {900, 300});
    const QFontMetrics metrics(table.font());
    // At 900 pixels the long name fits whole. A refit after the filter would then have to narrow
    // the column, which is what makes the comparison below meaningful.
    ASSERT_GE(table.columnWidth(1), metrics.horizontalAdvance(longName));
    if (rebuild.dragged) {
        table.horizontalHeader()->resizeSection(1, table.columnWidth(1) + 40);
        ASSERT_TRUE(fitter->userResized());
    }
    auto widths = [&] {
        return std::vector<int>{table.columnWidth(0), table.columnWidth(1), table.columnWidth(2)};
    };
    const std::vector<int> before = widths();

    if (rebuild.sort) {
        // Sorts the model at once even though sorting by header click is not switched on for this
        // table.
        table.sortByColumn(0, Qt::DescendingOrder);
    } else {
        std::vector<QStringList> shortRows = rows;
        shortRows.erase(shortRows.begin() + 7);
        model.filter(shortRows);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(widths(), before);

    // Other captures: the rows measured from scratch and fitted, whatever was dragged.
    model.filter({{QStringLiteral("1"), QStringLiteral("sh"), QStringLiteral("details")}});
    // Called after the new rows are in, so the measuring sees them and not the old ones.
    fitter->startAfresh();
    QCoreApplication::processEvents();
    EXPECT_FALSE(fitter->userResized());
    // Shows that the old widest value is forgotten: one short row is left, and the column no
    // longer has room for the long name.
    EXPECT_LT(table.columnWidth(1), metrics.horizontalAdvance(longName));
    const std::vector<int> fitted
        = fittedColumnWidths(fitter->columns(), table.viewport()->width(), -1, fitter->content());
    EXPECT_EQ(widths(), fitted);
}

// A double-click on a column's edge fits it to its content, and the width is the user's.
TEST(ColumnFitterEdge, ADoubleClickOnAnEdgeFitsTheColumnToItsContent)
{
    const QString longName = QStringLiteral("com.apple.a.rather.long.process.name.that.is.cut");
    RebuiltRows model({{QStringLiteral("1"), longName, QStringLiteral("details")},
        {QStringLiteral("2"), QStringLiteral("sh"), QStringLiteral("details")}});
    QTableView table;
    table.setModel(&model);
    table.verticalHeader()->hide();
    auto* fitter
        = new ColumnFitter(table, {{40, 55, ColumnFill::whole}, {60, 140, ColumnFill::text}, {100, 300}});
    showExposed(table, {420, 200});
    QHeaderView* header = table.horizontalHeader();
    // QTableView overrides sizeHintForColumn as protected; through the base class it can be called
    // and still reaches the override.
    const QAbstractItemView& view = table; // the hint is public there
    ASSERT_LT(table.columnWidth(1), view.sizeHintForColumn(1)) << "the text is not cut";
    // The last pixel of section 1, within reach of its resize handle: a section that starts at 60
    // and is 100 wide gives 159.
    const QPoint edge(header->sectionViewportPosition(1) + header->sectionSize(1) - 1, header->height() / 2);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, edge);
    QCoreApplication::processEvents();
    // The column must hold its header as well as its cells, so the larger of the two hints
    // decides.
    EXPECT_EQ(table.columnWidth(1), std::max(view.sizeHintForColumn(1), header->sectionSizeHint(1)));
    EXPECT_TRUE(fitter->userResized());
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnFitterRebuild, testing::ValuesIn(kRebuildCases),
    [](const testing::TestParamInfo<RebuildCase>& info) { return std::string(info.param.name); });

struct ChipStripCase {
    const char* name;
    int width; // of the strip
};

// Both widths are less than the five chips need together, as the test expects to find the strip
// scrollable from the start.
const ChipStripCase kChipStrips[] = {
    {"Narrow", 170},
    {"Wide", 420},
};

class ChipStrip : public testing::TestWithParam<ChipStripCase> {
protected:
    // A strip of long chips in a scroll area; removing one records its index.
    void build(int width)
    {
        m_area = new QScrollArea(&m_window);
        // The bars are hidden but still hold the position; the test reads the horizontal one at
        // the end to see that the strip is back at its start.
        m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_area->setWidgetResizable(true);
        m_area->setFrameShape(QFrame::NoFrame);
        auto* row = new QWidget(m_area);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        const QString texts[] = {QStringLiteral("File changes: create, write, rename, unlink, truncate"),
            QStringLiteral("Signer: unsigned & ad-hoc"), QStringLiteral("User: wrenfold"),
            QStringLiteral("Process: softwareupdated (1936)"), QStringLiteral("Failures only")};
        for (int i = 0; i < static_cast<int>(std::size(texts)); ++i) {
            auto* chip = new FilterChip(
                texts[i], [this, i] { removed.push_back(i); }, row);
            layout->addWidget(chip);
            chips.push_back(chip);
        }
        layout->addStretch(1);
        m_area->setWidget(row);
        scrollChipsSideways(*m_area);
        // One chip high, so the chips can only be reached by moving sideways.
        m_area->setFixedSize(width, chips.front()->sizeHint().height());
        showExposed(m_window, {width + 20, 60});
    }

    // Whether a click at the middle of `chip`'s remove symbol reaches the chip.
    bool removeReachable(FilterChip& chip) const
    {
        // Maps the symbol's centre into the area's coordinates, which already include how far the
        // strip is scrolled.
        const QPoint at = chip.mapTo(m_area, chip.removeRect().center());
        // Being inside the area is not enough: childAt returns the topmost widget, so a symbol
        // covered by an arrow counts as out of reach.
        return m_area->rect().contains(at) && m_area->childAt(at) == &chip;
    }

    QAbstractButton* arrow(const char* name) const
    {
        return m_area->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }

    // Owns the area, and through it the row and the chips; the pointers below only refer to them.
    QWidget m_window;
    QScrollArea* m_area = nullptr;
    std::vector<FilterChip*> chips;
    std::vector<int> removed;
};

// Every chip's remove symbol can be brought under the mouse with the strip's
// arrows, shown only where chips lie beyond, and reached with Tab.
TEST_P(ChipStrip, EveryRemoveSymbolIsReachable)
{
    build(GetParam().width);
    QAbstractButton* back = arrow("chips.scrollBack");
    QAbstractButton* on = arrow("chips.scrollOn");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(on, nullptr);
    EXPECT_FALSE(back->isVisible());
    EXPECT_TRUE(on->isVisible()) << "the strip does not show that it scrolls";
    for (std::size_t i = 0; i < chips.size(); ++i) {
        // Clicks onwards until the symbol can be hit. The limit of 40 turns a strip that does not
        // move into a failure instead of an endless loop.
        for (int step = 0; step < 40 && !removeReachable(*chips[i]); ++step) {
            ASSERT_TRUE(on->isVisible()) << i << ": no arrow leads to it";
            QTest::mouseClick(on, Qt::LeftButton);
        }
        ASSERT_TRUE(removeReachable(*chips[i])) << i;
        QTest::mouseClick(chips[i], Qt::LeftButton, {}, chips[i]->removeRect().center());
        EXPECT_EQ(removed.back(), static_cast<int>(i));
    }
    // The symbol of the last chip can only be reached at the end of the strip, so there is nothing
    // further to scroll to.
    EXPECT_FALSE(on->isVisible()) << "at the end";
    EXPECT_TRUE(back->isVisible());
    // Ends because the arrow hides itself at the start of the strip.
    while (back->isVisible())
        QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(m_area->horizontalScrollBar()->value(), 0);

    // Tab from chip to chip: each comes into view with its symbol clear of the arrows.
    removed.clear();
    chips.front()->setFocus(Qt::TabFocusReason);
    // Starts at 1 because the first chip already has the focus.
    for (std::size_t i = 1; i < chips.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), chips[i]);
        // A chip too wide to fit between the two arrows cannot be shown clear of both, so the
        // check is left out for it. With arrows 20 wide, a strip of 170 has room for chips up to
        // 130.
        if (chips[i]->width() + 2 * on->width() <= m_area->width()) {
            EXPECT_TRUE(removeReachable(*chips[i])) << i;
        }
        // The key must work on the focused chip even when its symbol is not in view.
        QTest::keyClick(chips[i], Qt::Key_Delete);
        EXPECT_EQ(removed.back(), static_cast<int>(i));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChipStrip, testing::ValuesIn(kChipStrips),
    [](const testing::TestParamInfo<ChipStripCase>& info) { return std::string(info.param.name); });

// Exposes the move a drag of the handle makes.
class DraggableSplitter : public QSplitter {
public:
    using QSplitter::moveSplitter;
    using QSplitter::QSplitter;
};

TEST_F(Components, TheInspectorYieldsToTheTablesFloorsUntilTheUserDragsTheHandle)
{
    QStandardItemModel model(1, 3);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("1")));
    DraggableSplitter splitter(Qt::Horizontal);
    // Keeps the inspector from being squeezed to nothing, so its minimum of 100 holds.
    splitter.setChildrenCollapsible(false);
    auto* table = new QTableView;
    table->setModel(&model);
    auto* inspector = new QWidget;
    inspector->setMinimumWidth(100);
    splitter.addWidget(table);
    splitter.addWidget(inspector);
    // Extra width goes to the table alone, so the inspector does not grow with the window.
    splitter.setStretchFactor(0, 1);
    splitter.setStretchFactor(1, 0);
    auto* fitter = new ColumnFitter(*table, kIdentified);
    splitBesideTable(splitter, *fitter, 100, 200);
    const int shortFloor = fitter->floorWidth();
    // The table's floors, 50 to spare and the inspector's ideal of 200. The handle's width is
    // added on top, as it belongs to neither side.
    const int total = shortFloor + 50 + 200;
    showExposed(splitter, {total + splitter.handleWidth(), 300});
    // Room for the table's floors and the inspector's ideal.
    EXPECT_EQ(inspector->width(), 200);

    // A row with a long identifier arrives: the inspector yields what the table's floors need.
    model.appendRow(new QStandardItem(QStringLiteral("a long identifier of many letters")));
    QCoreApplication::processEvents();
    const int longFloor = fitter->floorWidth();
    // The floors must have grown by more than the spare 50; otherwise the inspector could keep its
    // ideal and the next check would show nothing.
    ASSERT_GT(longFloor, shortFloor + 50);
    // With a floor of 220 at first, the total is 470. A new floor of 330 leaves the inspector 140,
    // and one of 400 would leave 70, so it stops at 100.
    EXPECT_EQ(inspector->width(), std::max(100, total - longFloor));
    EXPECT_EQ(table->width(), total - inspector->width());

    // Other captures without it (measured again): the inspector has its ideal again.
    model.removeRow(1);
    fitter->startAfresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(inspector->width(), 200);

    // Dragged by the user, the split stays where it was put.
    splitter.moveSplitter(total - 150, 1);
    QCoreApplication::processEvents();
    // Read back instead of assumed to be 150, since the splitter may adjust the position it is
    // given.
    const int dragged = inspector->width();
    ASSERT_NE(dragged, 200);
    model.appendRow(new QStandardItem(QStringLiteral("a long identifier of many letters")));
    QCoreApplication::processEvents();
    // The long row and the wider window are the two things that moved the split or could move it;
    // after a drag neither may.
    splitter.resize(splitter.width() + 100, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(inspector->width(), dragged);
}

TEST_F(Components, TheInspectorTakesItsIdealUnlessTheTableWouldGoBelowItsMinimums)
{
    // The arguments are the total, the table's floor, the pane's minimum and its ideal. What the
    // table leaves is held between the last two: 600 is cut to 420, 400 is used as it is, and 200
    // is raised to 340.
    EXPECT_EQ(sidePaneWidth(1200, 600, 340, 420), 420);
    EXPECT_EQ(sidePaneWidth(1000, 600, 340, 420), 400);
    EXPECT_EQ(sidePaneWidth(800, 600, 340, 420), 340);
}

} // namespace
