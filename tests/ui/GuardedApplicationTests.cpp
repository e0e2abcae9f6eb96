#include "../support/ExpectedStepFailures.h"
#include "Shell/GuardedApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QTimer>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// An object whose handler of one event throws what the case throws.
class Thrower : public QObject {
public:
    explicit Thrower(std::function<void()> fail)
        : m_fail(std::move(fail))
    { }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            m_fail();
        return QObject::event(event);
    }

private:
    std::function<void()> m_fail;
};

struct Case {
    std::string_view name;
    std::function<void()> fail;
    QString told;
};

const Case kCases[] = {
    {"OutOfMemory", [] { throw std::bad_alloc(); },
        QStringLiteral("Not enough memory to finish the last action")},
    {"Exception", [] { throw std::runtime_error("the disk went away"); },
        QStringLiteral("Couldn't finish the last action: the disk went away")},
    {"AnythingElse", [] { throw 7; }, QStringLiteral("Couldn't finish the last action: unknown error")},
};

class GuardedApplicationTest : public ::testing::TestWithParam<Case> { };

// What escapes an event handler, a timer or a queued slot is told in words
// on the loop's next turn, and the loop goes on: the program would end
// otherwise, with everything it had loaded.
TEST_P(GuardedApplicationTest, TellsWhatEscapedAStepAndGoesOn)
{
    auto* app = qobject_cast<GuardedApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr) << "the widget tests run on the program's own application object";
    QSignalSpy told(app, &GuardedApplication::stepFailed);
    const ExpectedStepFailures expected;

    Thrower thrower(GetParam().fail);
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTimer::singleShot(0, &thrower, GetParam().fail);
    QMetaObject::invokeMethod(&thrower, GetParam().fail, Qt::QueuedConnection);
    bool after = false;
    QTimer::singleShot(0, &thrower, [&after] { after = true; });

    ASSERT_TRUE(told.wait(2000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(after) << "the loop went on after the failed steps";
    ASSERT_EQ(told.count(), 3);
    for (const QList<QVariant>& signal : told)
        EXPECT_EQ(signal.at(0).toString(), GetParam().told);
}

INSTANTIATE_TEST_SUITE_P(GuardedApplication, GuardedApplicationTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
