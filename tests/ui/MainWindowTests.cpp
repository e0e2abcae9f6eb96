#include "Shell/MainWindow.h"

#include <gtest/gtest.h>

TEST(MainWindow, IsTitledAfterTheApplication)
{
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quessabrin"));
    EXPECT_EQ(window.objectName(), QStringLiteral("main"));
}
