#include "Style/Symbols.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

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
        if (!theme.isEmpty()) {
            EXPECT_TRUE(QIcon::hasThemeIcon(theme)) << symbol.toStdString() << " → " << theme.toStdString();
        }
    }
}

TEST(Symbols, NoSymbolIsBlankAndEachTakesTheColourAsked)
{
    QStringList symbols = Symbols::knownSymbols();
    symbols.append(QStringLiteral("no.such.symbol"));
    for (const QString& symbol : symbols)
        for (const int size : {16, 26, 64}) {
            const QPixmap pixmap = Symbols::pixmap(symbol, size, QColor(255, 0, 0));
            ASSERT_EQ(pixmap.size(), QSize(size, size)) << symbol.toStdString();
            EXPECT_GT(inkedPixels(pixmap), size / 2) << symbol.toStdString() << " at " << size;
            const QImage image = pixmap.toImage();
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) == 255) {
                        ASSERT_EQ(QColor(image.pixel(x, y)).rgb(), QColor(255, 0, 0).rgb())
                            << symbol.toStdString();
                    }
        }
}
