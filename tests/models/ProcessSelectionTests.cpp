/*
 * Checks that a pending process id is announced only when its value changes, and that take()
 * returns it once and leaves nothing behind.
 */
#include "Store/ProcessSelection.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

TEST(ProcessSelection, SignalsOnlyRealChanges)
{
    ProcessSelection selection;
    QSignalSpy changed(&selection, &ProcessSelection::idChanged);
    EXPECT_FALSE(selection.id().has_value());

    selection.setId(std::nullopt); // absent to absent
    EXPECT_EQ(changed.count(), 0);
    selection.setId(42);
    selection.setId(42); // equal write: silent
    EXPECT_EQ(changed.count(), 1);
    selection.setId(7); // a second request replaces the first
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(selection.id(), std::optional<std::int64_t>(7));
}

TEST(ProcessSelection, TakeHandsOverThePendingIdOnce)
{
    ProcessSelection selection;
    selection.setId(9);
    // Created after setId(), so it counts only the signals that take() causes.
    QSignalSpy changed(&selection, &ProcessSelection::idChanged);
    EXPECT_EQ(selection.take(), std::optional<std::int64_t>(9));
    EXPECT_FALSE(selection.id().has_value());
    EXPECT_EQ(changed.count(), 1);
    // Taking from an empty selection changes nothing and stays silent.
    EXPECT_FALSE(selection.take().has_value());
    EXPECT_EQ(changed.count(), 1);
}
