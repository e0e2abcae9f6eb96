#pragma once

#include <QApplication>
#include <QColor>
#include <QLocale>
#include <QPalette>
#include <QSize>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// The shared test main pins en_US, UTC and the offscreen platform; a widget
// test that changes the default locale gets the pinned one back afterwards.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override { m_savedLocale = QLocale(); }
    void TearDown() override { QLocale::setDefault(m_savedLocale); }

private:
    QLocale m_savedLocale;
};

inline QPalette lightTestPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(239, 239, 239));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Button, QColor(239, 239, 239));
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// The dark desktop the review pictures are taken on: every role a screen
// reads, so nothing falls back to a light default.
inline QPalette reviewDarkPalette()
{
    QPalette palette;
    const QColor window(0x1e, 0x1e, 0x1e);
    const QColor text(0xe8, 0xe8, 0xe8);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x26, 0x26, 0x26));
    palette.setColor(QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2c));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x4a, 0xa3, 0xff));
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x88, 0x88, 0x88));
    return palette;
}

inline QPalette darkTestPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(40, 40, 40));
    palette.setColor(QPalette::WindowText, QColor(236, 236, 236));
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::AlternateBase, QColor(36, 36, 36));
    palette.setColor(QPalette::Text, QColor(236, 236, 236));
    palette.setColor(QPalette::Button, QColor(53, 53, 53));
    palette.setColor(QPalette::ButtonText, QColor(236, 236, 236));
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// Shows `widget` at `size` as the active window and returns once it is on
// screen and the events its showing queued are handled.
inline void showExposed(QWidget& widget, QSize size = {1440, 900})
{
    widget.resize(size);
    widget.show();
    QApplication::setActiveWindow(&widget);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QApplication::processEvents();
}

// The folder pictures for review go to: $QUESSABRIN_GRAB_DIR, empty when it
// is not set.
inline QString reviewGrabFolder()
{
    return qEnvironmentVariable("QUESSABRIN_GRAB_DIR");
}

// Calls `shoot(name)` under the application's palette ("light"), then under
// the dark review palette ("dark"), and puts the first palette back after.
template <class Shoot> void forEachReviewPalette(Shoot&& shoot)
{
    const QPalette light = QApplication::palette();
    for (const auto& [name, palette] :
        {std::pair{QStringLiteral("light"), light}, std::pair{QStringLiteral("dark"), reviewDarkPalette()}}) {
        QApplication::setPalette(palette);
        shoot(name);
    }
    QApplication::setPalette(light);
}
