// What the alert center's platform throws (no memory for a notification or
// the badge, no thread left) stays inside the center: every operation a
// slot, a timer or the live monitor's watchdog calls keeps its alert, says
// what could not be done in lastError, and returns.
#include "Alerts/AlertCenter.h"

#include "AlertCenterFakes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

namespace {

// Critical lies above the default minimum of high, so handle() turns this finding into an alert
// and reaches the notifier. One below the minimum would be dropped before anything is posted, and
// the finding row would have no failure to report.
Finding highFinding()
{
    Finding f;
    f.id = randomUuid();
    f.rule = "Password brute force";
    f.category = "Credential Access";
    f.severity = Severity::critical;
    f.time = TimePoint{std::chrono::seconds{1772373909}};
    f.summary = "12 failed logins";
    f.user = "root";
    return f;
}

// One row says which fake throws, what it throws and during which operation, then gives the text
// expected in lastError and the length of the list afterwards.
struct FailureCase {
    const char* name;
    enum class Thrower { notifier, badge } thrower;
    enum class Operation { monitorAlert, testAlert, finding, acknowledgeAll, clearAll } operation;
    // Holding the exception by pointer lets one table carry different types. The fake rethrows it
    // with its type intact, which the messages depend on: bad_alloc, system_error and
    // runtime_error are each worded differently.
    std::exception_ptr thrown;
    const char* lastError;
    std::size_t alertsKept;
};

class AlertCenterFailure : public ::testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Set before the test body builds its center, since the default alerts path is taken from
        // this variable.
        qputenv("QUESSABRIN_ALERTS_PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("alerts.json"))));
    }
    // The environment belongs to the whole process, so a value left here would reach the tests
    // that run afterwards.
    void TearDown() override { qunsetenv("QUESSABRIN_ALERTS_PATH"); }

    QTemporaryDir m_dir;
};

// The message names the step that failed: showing a notification, removing them or showing the
// count. Lack of memory and lack of a thread have fixed wordings, while another exception has its
// own text appended after a colon. Clearing is the one row that ends with 0 alerts, because an
// empty list is its proper result.
const FailureCase kFailureCases[] = {
    {"MonitorAlertWithoutMemoryToNotify", FailureCase::Thrower::notifier,
        FailureCase::Operation::monitorAlert, std::make_exception_ptr(std::bad_alloc()),
        "Not enough memory to show a notification", 1},
    {"MonitorAlertWithoutMemoryForTheBadge", FailureCase::Thrower::badge,
        FailureCase::Operation::monitorAlert, std::make_exception_ptr(std::bad_alloc()),
        "Not enough memory to show the alert count", 1},
    {"MonitorAlertWithoutAThread", FailureCase::Thrower::notifier, FailureCase::Operation::monitorAlert,
        std::make_exception_ptr(std::system_error(EAGAIN, std::generic_category())),
        "Couldn't show a notification: the system has no resources for another thread", 1},
    {"TestAlertWithoutMemoryToNotify", FailureCase::Thrower::notifier, FailureCase::Operation::testAlert,
        std::make_exception_ptr(std::bad_alloc()), "Not enough memory to show a notification", 1},
    {"FindingWithoutMemoryToNotify", FailureCase::Thrower::notifier, FailureCase::Operation::finding,
        std::make_exception_ptr(std::bad_alloc()), "Not enough memory to show a notification", 1},
    {"AcknowledgeAllWithoutMemoryToRemove", FailureCase::Thrower::notifier,
        FailureCase::Operation::acknowledgeAll, std::make_exception_ptr(std::bad_alloc()),
        "Not enough memory to remove the notifications", 1},
    {"ClearAllWithTheBadgeFailing", FailureCase::Thrower::badge, FailureCase::Operation::clearAll,
        std::make_exception_ptr(std::runtime_error("the bus is gone")),
        "Couldn't show the alert count: the bus is gone", 0},
};

TEST_P(AlertCenterFailure, KeepsTheAlertAndSaysWhy)
{
    const FailureCase& c = GetParam();
    AlertCenterSetup setup;
    setup.settings
        = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    auto notifier = std::make_unique<FakeNotifier>();
    auto badge = std::make_unique<FakeBadge>();
    // Taken before the pointers are moved into the setup. Moving a unique_ptr leaves the object
    // where it is, so these references hold for as long as the center owns the fakes.
    FakeNotifier& notifierRef = *notifier;
    FakeBadge& badgeRef = *badge;
    setup.notifier = std::move(notifier);
    setup.badge = std::move(badge);
    setup.loginItem = std::make_unique<FakeLoginItem>();
    AlertCenter center(std::move(setup));

    // Acknowledging and clearing need an alert to work on. It is raised while the fakes still
    // work, so that the error checked below can come only from the operation under test.
    const bool beforeTheList = c.operation == FailureCase::Operation::acknowledgeAll
        || c.operation == FailureCase::Operation::clearAll;
    if (beforeTheList)
        center.raiseMonitorAlert(QStringLiteral("eslogger stopped unexpectedly."));
    (c.thrower == FailureCase::Thrower::notifier ? notifierRef.failure : badgeRef.failure) = c.thrown;

    switch (c.operation) {
    case FailureCase::Operation::monitorAlert:
        center.raiseMonitorAlert(QStringLiteral("eslogger stopped unexpectedly."));
        break;
    case FailureCase::Operation::testAlert:
        center.sendTestAlert();
        break;
    case FailureCase::Operation::finding: {
        const Finding finding = highFinding();
        // The finding is viewed through a span of one, so it has to be a named local that outlives
        // the call. The empty second argument means no events are at hand for evidence.
        center.handle(std::span(&finding, 1), {});
        break;
    }
    case FailureCase::Operation::acknowledgeAll:
        center.acknowledgeAll();
        // The alert is marked although removing the notifications threw, so the failure did not
        // undo or cut short the change to the list.
        EXPECT_EQ(center.unacknowledgedCount(), 0);
        break;
    case FailureCase::Operation::clearAll:
        center.clearAll();
        break;
    }
    // An assertion rather than an expectation, because the next line dereferences the optional.
    ASSERT_TRUE(center.lastError());
    EXPECT_EQ(*center.lastError(), QString::fromUtf8(c.lastError));
    EXPECT_EQ(center.alerts().size(), c.alertsKept);

    // The list is saved all the same.
    center.waitForSaved();
    // Read back from disk, separately from the center's own list: 1 alert for the rows that keep
    // it, and an empty but readable list after clearing.
    const auto file = AlertsFile::read(center.alertsPath().toStdString());
    EXPECT_EQ(file.alerts.size(), c.alertsKept);
}

INSTANTIATE_TEST_SUITE_P(AlertCenter, AlertCenterFailure, ::testing::ValuesIn(kFailureCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
