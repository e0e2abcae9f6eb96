/*
 * Checks the symbol painter through its public functions: a name, a size and a colour go in, and
 * the pixmap that comes back is judged by its pixels, its size or its cache key. Since a name
 * without an icon is still painted, ink alone proves little, so the name lists are consulted as
 * well. Painting can add to the list of unknown names, which is why tests read that list after
 * asking for the pixmap. The last test writes a picture for people to look at and runs only when a
 * folder is given.
 */
#include "Style/Symbols.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// Counts the pixels with any alpha above zero, so faint antialiased edges count as much as solid
// ones. A null pixmap gives an empty image and a count of 0.
int inkedPixels(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

} // namespace

TEST(Symbols, EveryThemeNameExistsInTheIconTheme)
{
    Symbols::pixmap(u"doc", 16, Qt::black); // sets up the theme lookup
    for (const QString& symbol : Symbols::knownSymbols()) {
        const QString theme = Symbols::themeName(symbol);
        // An empty theme name means there is no theme icon to look up, so the symbol is passed
        // over here.
        if (!theme.isEmpty()) {
            EXPECT_TRUE(QIcon::hasThemeIcon(theme)) << symbol.toStdString() << " → " << theme.toStdString();
        }
    }
}

TEST(Symbols, NoSymbolIsBlankAndEachTakesTheColourAsked)
{
    QStringList symbols = Symbols::knownSymbols();
    // A name outside the known list must meet the same size, ink and colour rules as the rest.
    symbols.append(QStringLiteral("no.such.symbol"));
    for (const QString& symbol : symbols)
        for (const int size : {16, 26, 64}) {
            const QPixmap pixmap = Symbols::pixmap(symbol, size, QColor(255, 0, 0));
            ASSERT_EQ(pixmap.size(), QSize(size, size)) << symbol.toStdString();
            // The bar rises with the size: more than 8 pixels at 16, 13 at 26 and 32 at 64.
            EXPECT_GT(inkedPixels(pixmap), size / 2) << symbol.toStdString() << " at " << size;
            const QImage image = pixmap.toImage();
            // Only fully opaque pixels are compared, because colour channels of partly transparent
            // ones can shift by rounding when alpha is multiplied in and out.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) == 255) {
                        ASSERT_EQ(QColor(image.pixel(x, y)).rgb(), QColor(255, 0, 0).rgb())
                            << symbol.toStdString();
                    }
        }
}

namespace {

// Every symbol name the screens name: navigation, toolbar, menus, tiles,
// cards, badges, monitor and setup states.
const char* const kScreenSymbols[] = {"apple.logo", "arrow.clockwise.circle", "arrow.down.doc",
    "arrow.left.arrow.right", "arrow.right", "arrow.right.circle", "bell.badge", "bolt.horizontal.circle",
    "bolt.shield", "book", "chart.bar.xaxis", "checkmark", "checkmark.circle", "checkmark.circle.fill",
    "checkmark.seal", "checkmark.shield", "checkmark.shield.fill", "chevron.right", "cpu", "desktopcomputer",
    "doc", "doc.badge.clock", "doc.badge.plus", "doc.on.doc", "doc.text.magnifyingglass",
    "dot.radiowaves.left.and.right", "ellipsis.circle", "exclamationmark.circle", "exclamationmark.shield",
    "exclamationmark.shield.fill", "exclamationmark.triangle", "exclamationmark.triangle.fill", "flag",
    "flame.fill", "folder", "folder.badge.gearshape", "gearshape.2", "globe", "hand.raised", "info.circle",
    "line.3.horizontal.decrease.circle", "list.bullet.rectangle", "list.number", "lock.shield", "memorychip",
    "menubar.rectangle", "minus", "pause", "person.2", "person.2.badge.gearshape", "person.badge.key",
    "person.crop.circle", "play.fill", "plus.rectangle.on.folder", "point.3.connected.trianglepath.dotted",
    "questionmark.circle", "questionmark.square.dashed", "record.circle", "seal", "shield",
    "shield.checkered", "shield.lefthalf.filled", "shield.lefthalf.filled.badge.checkmark", "shield.slash",
    "sidebar.right", "square.and.arrow.up", "square.stack.3d.up", "stop.fill", "terminal", "terminal.fill",
    "testtube.2", "wand.and.stars", "waveform.badge.magnifyingglass", "waveform.path.ecg", "xmark.circle",
    "xmark.circle.fill", "xmark.octagon", "xmark.octagon.fill", "xmark.seal", "xmark.seal.fill",
    "xmark.shield"};

} // namespace

TEST(Symbols, EveryNameTheScreensUseHasAnIcon)
{
    const QStringList known = Symbols::knownSymbols();
    for (const char* name : kScreenSymbols) {
        const QString symbol = QString::fromLatin1(name);
        // Ink is no proof of a real icon, as unknown names are painted too; membership in the
        // known list is what tells them apart.
        EXPECT_TRUE(known.contains(symbol)) << name;
        EXPECT_GT(inkedPixels(Symbols::pixmap(symbol, 16, Qt::black)), 8) << name;
        // Asked after the painting above, since that is what would record the name as unknown.
        EXPECT_FALSE(Symbols::unknownSymbols().contains(symbol)) << name;
    }
}

TEST(Symbols, FilledAndOutlinedTerminalsDiffer)
{
    // The process tree tells a process with children from a leaf by them.
    for (const int size : {16, 32}) {
        const QImage outlined = Symbols::pixmap(u"terminal", size, Qt::black).toImage();
        const QImage filled = Symbols::pixmap(u"terminal.fill", size, Qt::black).toImage();
        EXPECT_NE(outlined, filled) << size;
        // Differing images could merely be shaded differently; the filled one must also cover more
        // pixels.
        EXPECT_GT(inkedPixels(QPixmap::fromImage(filled)), inkedPixels(QPixmap::fromImage(outlined))) << size;
    }
}

TEST(Symbols, AnUnknownNameIsRecordedAndStillPainted)
{
    const QPixmap glyph = Symbols::pixmap(u"not.a.symbol.anywhere", 16, Qt::black);
    EXPECT_GT(inkedPixels(glyph), 8);
    EXPECT_TRUE(Symbols::unknownSymbols().contains(QStringLiteral("not.a.symbol.anywhere")));
}

TEST(Symbols, PixmapsAreCachedPerNameColourAndSize)
{
    const QPixmap first = Symbols::pixmap(u"doc", 16, Qt::red);
    // Copies of one QPixmap share a cache key while separately painted ones differ, so equal keys
    // show the stored pixmap was returned, not an identical repaint.
    EXPECT_EQ(Symbols::pixmap(u"doc", 16, Qt::red).cacheKey(), first.cacheKey());
    EXPECT_NE(Symbols::pixmap(u"doc", 16, Qt::blue).cacheKey(), first.cacheKey());
    EXPECT_NE(Symbols::pixmap(u"doc", 24, Qt::red).cacheKey(), first.cacheKey());
    // At a ratio of 2.0, 16 logical pixels become 32 device pixels a side, and size() reports
    // device pixels.
    const QPixmap sharp = Symbols::pixmap(u"doc", 16, Qt::red, 2.0);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}

TEST(Symbols, GrabsASheetForReview)
{
    const QString folder = qEnvironmentVariable("QUESSABRIN_GRAB_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUESSABRIN_GRAB_DIR is not set";
    const QStringList names = Symbols::knownSymbols();
    constexpr int kColumns = 6;
    constexpr int kCell = 240;
    // The row count is rounded up so a partly filled last row fits: 13 names give (13 + 5) / 6 = 3
    // rows, 120 pixels high.
    QImage sheet(kColumns * kCell, static_cast<int>((names.size() + kColumns - 1) / kColumns) * 40,
        QImage::Format_ARGB32);
    // A new QImage starts with uninitialised pixels, so the background has to be filled before
    // drawing.
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (qsizetype index = 0; index < names.size(); ++index) {
        // Cells fill left to right, then down: index 7 lands in column 1 of row 1, at x 240 and y
        // 40.
        const int x = static_cast<int>(index % kColumns) * kCell;
        const int y = static_cast<int>(index / kColumns) * 40;
        painter.drawPixmap(x + 4, y + 4, Symbols::pixmap(names[index], 32, QColor(40, 40, 40)));
        painter.drawPixmap(x + 40, y + 12, Symbols::pixmap(names[index], 16, QColor(200, 60, 40)));
        painter.drawText(x + 60, y + 25, names[index]);
    }
    painter.end();
    // Saving does not create the folder, so a path that does not exist fails the test.
    EXPECT_TRUE(sheet.save(folder + QStringLiteral("/symbols.png")));
}
