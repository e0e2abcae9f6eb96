/*
 * Tests a clickable tile in a small shown window, with a second tile in front of it to start
 * keyboard focus from. Each tile's action adds to a counter, and the tests send mouse, hover and
 * key events and then read the counters and the tile's state.
 */
#include "Components/ActionTile.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QTest>

namespace {

class ActionTileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QHBoxLayout(&m_window);
        m_before = new ActionTile(QStringLiteral("Before"), QStringLiteral("first"), QStringLiteral("doc"),
            [this] { ++m_beforeRuns; });
        m_tile = new ActionTile(QStringLiteral("Open Capture"), QStringLiteral("eslogger JSON Lines file"),
            QStringLiteral("doc.badge.plus"), [this] { ++m_runs; });
        // The layout gives both tiles to the window, which deletes them.
        layout->addWidget(m_before);
        layout->addWidget(m_tile);
        m_window.show();
        // Keyboard focus needs an active window, which the Tab test relies on.
        QApplication::setActiveWindow(&m_window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    QWidget m_window;
    ActionTile* m_before = nullptr;
    ActionTile* m_tile = nullptr;
    int m_runs = 0;
    int m_beforeRuns = 0;
};

} // namespace

TEST_F(ActionTileTest, IsOneFixedSize)
{
    EXPECT_EQ(m_tile->size(), QSize(180, 120));
    EXPECT_EQ(m_tile->title(), QStringLiteral("Open Capture"));
    EXPECT_EQ(m_tile->subtitle(), QStringLiteral("eslogger JSON Lines file"));
}

TEST_F(ActionTileTest, AClickInsideTheRoundedRectangleRunsTheActionAndTheCornersDoNot)
{
    // One pixel in from each corner of the 180 by 120 tile, where the rounding cuts the shape
    // away. The later points lie close to the straight edges and must count.
    for (const QPoint corner : {QPoint(1, 1), QPoint(178, 1), QPoint(1, 118), QPoint(178, 118)})
        QTest::mouseClick(m_tile, Qt::LeftButton, {}, corner);
    EXPECT_EQ(m_runs, 0);
    for (const QPoint inside : {QPoint(90, 60), QPoint(4, 60), QPoint(90, 2), QPoint(170, 110)})
        QTest::mouseClick(m_tile, Qt::LeftButton, {}, inside);
    EXPECT_EQ(m_runs, 4);
}

TEST_F(ActionTileTest, TintsWhileThePointerIsOverIt)
{
    const QColor resting = m_tile->backgroundColor();
    QEnterEvent enter(QPointF(90, 60), QPointF(90, 60), m_tile->mapToGlobal(QPointF(90, 60)));
    QApplication::sendEvent(m_tile, &enter);
    EXPECT_TRUE(m_tile->hovering());
    // The expected tint is the palette's highlight colour at 12 percent opacity.
    QColor tint = m_tile->palette().color(QPalette::Highlight);
    tint.setAlphaF(0.12);
    EXPECT_EQ(m_tile->backgroundColor(), tint);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_tile, &leave);
    EXPECT_FALSE(m_tile->hovering());
    EXPECT_EQ(m_tile->backgroundColor(), resting);
}

TEST_F(ActionTileTest, TabReachesItAndEnterRunsIt)
{
    m_before->setFocus();
    ASSERT_TRUE(m_before->hasFocus());
    QTest::keyClick(m_before, Qt::Key_Tab);
    ASSERT_TRUE(m_tile->hasFocus());
    QTest::keyClick(m_tile, Qt::Key_Return);
    // Qt has separate codes for the main Return key and the keypad's Enter; both must run the
    // action, which makes two.
    QTest::keyClick(m_tile, Qt::Key_Enter);
    EXPECT_EQ(m_runs, 2);
    EXPECT_EQ(m_beforeRuns, 0);
}
