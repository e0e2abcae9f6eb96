/*
 * Checks that Guard::run returns true for work that ends normally, and that it turns anything
 * thrown into a JobFailure for the handler and returns false. The failure is worded by completing
 * a phrase such as "record the alert", so each case compares a whole sentence.
 */
#include "Support/Guard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

namespace {

// What a step throws, in the words every screen uses.
struct ThrownCase {
    const char* name;
    std::function<void()> work;
    const char* sentence; // of "record the alert"
};

class GuardRun : public ::testing::TestWithParam<ThrownCase> { };

// For EAGAIN the sentence has words of its own, and for ENOSPC it has the error code's message;
// the text given to the exception, "thread" or "write", appears in neither. The last case throws
// an int, which a handler for std::exception alone would miss.
const ThrownCase kThrownCases[] = {
    {"OutOfMemory", [] { throw std::bad_alloc(); }, "Not enough memory to record the alert"},
    {"NoThreadLeft", [] { throw std::system_error(EAGAIN, std::generic_category(), "thread"); },
        "Couldn't record the alert: the system has no resources for another thread"},
    {"OtherSystemError", [] { throw std::system_error(ENOSPC, std::generic_category(), "write"); },
        "Couldn't record the alert: No space left on device"},
    {"Exception", [] { throw std::runtime_error("the bus is gone"); },
        "Couldn't record the alert: the bus is gone"},
    {"NotAnException", [] { throw 42; }, "Couldn't record the alert: unknown error"},
};

TEST_P(GuardRun, NamesTheFailureAndLetsNothingOut)
{
    const ThrownCase& c = GetParam();
    QString said;
    EXPECT_FALSE(Guard::run(c.work,
        [&](const JobFailure& failure) { said = failure.sentence(QStringLiteral("record the alert")); }));
    EXPECT_EQ(said, QString::fromUtf8(c.sentence));

    // A handler that throws in turn is dropped: the edge still holds.
    EXPECT_FALSE(Guard::run(c.work, [](const JobFailure&) { throw std::bad_alloc(); }));
}

INSTANTIATE_TEST_SUITE_P(Guard, GuardRun, ::testing::ValuesIn(kThrownCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Guard, WorkThatReturnsIsNoFailure)
{
    int ran = 0;
    bool failed = false;
    // The handler must stay uncalled and the work must run exactly once, so a retry would fail the
    // test as well.
    EXPECT_TRUE(Guard::run([&] { ++ran; }, [&](const JobFailure&) { failed = true; }));
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(failed);
}

} // namespace
