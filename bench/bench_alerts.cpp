/*
 * Times the JSON encoding and decoding of an alerts file and the repeated handling of findings
 * that are already known. The first two share generated alerts of realistic text sizes. The third
 * builds an AlertCenter on a temporary folder with a notifier, badge and login item that do
 * nothing, hands it the findings once, waits for the save, and only then times the same call
 * again.
 */
#include "BenchMain.h"

#include "Alerts/AlertCenter.h"
#include "Alerts/MonitorAlert.h"
#include "Model/Uuid.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Each alert gets its own key and time: the number in the key grows by one, the event time by one
// second. Alert 2 has 1772373909252 in its key and happens at second 1772373911.
std::vector<MonitorAlert> makeAlerts(std::size_t count)
{
    std::vector<MonitorAlert> alerts(count);
    for (std::size_t i = 0; i < count; ++i) {
        MonitorAlert& a = alerts[i];
        a.id = randomUuid();
        a.key = "Password brute force|" + std::to_string(1772373909250 + i) + "|12 failed logins";
        a.eventTime = TimePoint{std::chrono::seconds{1772373909 + static_cast<std::int64_t>(i)}};
        a.raisedAt = a.eventTime;
        a.severityRaw = 3;
        a.rule = "Password brute force";
        a.category = "Credential Access";
        a.technique = "T1110";
        a.summary = "12 failed logins for admin from 10.0.0.5";
        a.explanation = std::string(400, 'e');
        a.user = "root";
        a.process = "sshd (412)";
        a.evidence.assign(5, std::string(300, 'v'));
    }
    return alerts;
}

// A full alerts file: what every save writes.
void BM_AlertsEncode(benchmark::State& state)
{
    const auto alerts = makeAlerts(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(AlertsFile::encode(alerts));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * alerts.size()));
}
BENCHMARK(BM_AlertsEncode)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_AlertsDecode(benchmark::State& state)
{
    // Encoded once before the loop, so that decoding alone is timed.
    const std::string json = AlertsFile::encode(makeAlerts(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(AlertsFile::decode(json));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_AlertsDecode)->Arg(1000)->Unit(benchmark::kMillisecond);

class SilentNotifier : public Notifier {
public:
    void post(const Notification&) override { }
    void removeAllDelivered() override { }
    // Calls back at once, inside the request, so no reply is left waiting for an event loop, which
    // the benchmark does not run.
    void requestAuthorization(std::function<void()> done) override { done(); }
    void fetchStatus(std::function<void(NotificationAuthorization)> done) override
    {
        done(NotificationAuthorization::authorized);
    }
};
class NoBadge : public Badge {
public:
    void setCount(int) override { }
};
class NoLoginItem : public LoginItem {
public:
    LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
    std::optional<QString> setEnabled(bool) override { return std::nullopt; }
};

// The once-a-second call of a running capture once every finding is known:
// the cost of recognising them, with a large live buffer passed along.
void BM_HandleKnownFindings(benchmark::State& state)
{
    // Declared before the center and so destroyed after it: the folder with the settings and
    // alerts files outlives their user.
    QTemporaryDir dir;
    qputenv("QUESSABRIN_ALERTS_PATH", QFile::encodeName(dir.filePath(QStringLiteral("alerts.json"))));
    AlertCenterSetup setup;
    setup.settings
        = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    setup.notifier = std::make_unique<SilentNotifier>();
    setup.badge = std::make_unique<NoBadge>();
    setup.loginItem = std::make_unique<NoLoginItem>();
    AlertCenter center(std::move(setup));

    TextInterner texts; // the events share their texts, as the reader's do
    const TextInterner::Scope interning(texts);
    // Sized once and not grown afterwards, because `buffer` holds pointers into it.
    std::vector<ESEvent> events(200000);
    std::vector<const ESEvent*> buffer;
    buffer.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        events[i].id = EventID{static_cast<std::int64_t>(i)};
        buffer.push_back(&events[i]);
    }
    std::vector<Finding> findings(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < findings.size(); ++i) {
        Finding& f = findings[i];
        // The 24 rule names repeat while time and summary differ for each finding. Of 1000
        // findings, rules 0 to 15 get 42 each and the other eight 41.
        f.rule = "Suspicious command " + std::to_string(i % 24);
        f.severity = Severity::high;
        f.time = TimePoint{std::chrono::milliseconds{1772373909250 + static_cast<std::int64_t>(i)}};
        f.summary = "curl piped into a shell by bash (" + std::to_string(1000 + i) + ")";
        f.eventIDs = {EventID{static_cast<std::int64_t>(i)}};
    }
    // The first call meets the findings as new ones. Waiting for its save keeps that file write
    // out of the timed loop.
    center.handle(findings, buffer);
    center.waitForSaved();
    for (auto _ : state)
        center.handle(findings, buffer);
    // Counts findings, not the 200,000 buffered events, so the rate is the cost per recognised
    // finding.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * findings.size()));
    qunsetenv("QUESSABRIN_ALERTS_PATH");
}
BENCHMARK(BM_HandleKnownFindings)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksIn<QCoreApplication>(argc, argv);
}
