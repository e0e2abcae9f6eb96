/*
 * Keeps the list of alerts, newest first, and carries changes to the alerts file, the badge and
 * the desktop notifications. Findings enter through handle(), which drops those below the minimum
 * severity or already seen, attaches evidence and passes the batch to add() and then notify().
 * Edits to the list follow one path: change m_alerts, emit the signal, save, refresh the badge.
 * Saving depends on a file lock; while another process holds it, the list lives in memory only.
 * Failures while recording, saving or notifying become the last error text instead of exceptions.
 */
#include "Alerts/AlertCenter.h"

#include "Alerts/AlertNotifications.h"
#include "Alerts/AlertsSaver.h"
#include "ES/EventFormatter.h"
#include "ES/UserResolver.h"
#include "Platform/FreedesktopNotifier.h"
#include "Platform/LauncherBadge.h"
#include "Platform/XdgLoginItem.h"
#include "Support/Guard.h"
#include "Support/JobFailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <pwd.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// These strings are the names under which values are stored, so renaming one makes the setting
// saved under the old name go unread.
const QString kMinSeverityKey = QStringLiteral("monitor.minSeverity");
const QString kBackgroundKey = QStringLiteral("monitor.background");
const QString kNotifyKey = QStringLiteral("monitor.notify");
const QString kSoundKey = QStringLiteral("monitor.sound");
const QString kAutostartKey = QStringLiteral("monitor.autostart");
const QString kMenuBarKey = QStringLiteral("monitor.menubar");
const QString kOpenWindowKey = QStringLiteral("monitor.openWindow");

constexpr std::size_t kEvidenceLines = 5;
const std::string kNoUser = "\u2014";

TimePoint now()
{
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

// An INI file gives every value back as text, so a stored Boolean is read
// by meaning, not by type: "true"/"yes" or a non-zero number.
bool boolSetting(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed().toLower();
        if (text == QStringLiteral("true") || text == QStringLiteral("yes"))
            return true;
        bool ok = false;
        // Text that is no number leaves `ok` false and counts as off: "1" and "0.5" are on, "0"
        // and "maybe" are off.
        const double number = text.toDouble(&ok);
        return ok && number != 0;
    }
    default:
        return false;
    }
}

// An integer by meaning; nothing for text that is not a number or a number
// beyond 64 bits.
std::optional<std::int64_t> intSetting(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    bool ok = false;
    const QString text = value.toString().trimmed();
    // Whole numbers are tried first because a double cannot hold every 64-bit integer exactly;
    // going through one would round large values.
    const qlonglong whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    const double number = text.toDouble(&ok);
    // The upper bound is strict because 2^63 fits a double but not a signed 64-bit integer, and
    // converting it would be undefined. A fraction is cut toward zero, so "2.9" gives 2.
    if (ok && std::isfinite(number) && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
        return static_cast<std::int64_t>(number);
    const QString lower = text.toLower();
    if (lower == QStringLiteral("true") || lower == QStringLiteral("yes"))
        return 1;
    if (lower == QStringLiteral("false") || lower == QStringLiteral("no"))
        return 0;
    return std::nullopt;
}

// The name of the effective user, taken from the password database, then from USER, and at last
// the numeric user id, so the result is never empty.
std::string loginName()
{
    struct passwd entry { };
    struct passwd* found = nullptr;
    // getpwuid_r places the strings of `entry` in this buffer, so pw_name is valid only while the
    // buffer lives; returning it as a std::string makes a copy in time.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found
        && found->pw_name)
        return found->pw_name;
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? std::to_string(::geteuid()) : user.toStdString();
}

// The lock beside the alerts file. At start-up it is taken only when its
// file is already there, so that nothing is created before the first save
// while a running holder is still found; the first save takes it otherwise,
// making the folder first. A lock that cannot be had for another reason (a
// read-only folder) is no conflict: saves then report their own failure.
FileLock lockAlertsFile(const QString& alertsPath, bool create)
{
    if (create)
        QDir().mkpath(QFileInfo(alertsPath).path());
    return FileLock::acquire(FileLock::besides(QFile::encodeName(alertsPath).toStdString()), create);
}

} // namespace

// A collaborator left null in the setup is replaced by the default one. Members are initialised in
// the order the class declares them, not in the order of this list, so m_alertsPath has to be
// declared before the lock and the saver, which both use it.
AlertCenter::AlertCenter(AlertCenterSetup setup, QObject* parent)
    : QObject(parent)
    , m_settings(setup.settings ? std::move(setup.settings) : std::make_unique<QSettings>())
    , m_notifier(setup.notifier ? std::move(setup.notifier) : std::make_unique<FreedesktopNotifier>())
    , m_badge(setup.badge ? std::move(setup.badge) : std::make_unique<LauncherBadge>())
    , m_loginItem(setup.loginItem ? std::move(setup.loginItem) : std::make_unique<XdgLoginItem>())
    , m_alertsPath(defaultAlertsPath())
    , m_fileLock(lockAlertsFile(m_alertsPath, false))
    , m_saver(std::make_unique<AlertsSaver>(QFile::encodeName(m_alertsPath).toStdString()))
{
    // The signals are connected before the settings are read, because reading them can already ask
    // the notifier for permission.
    connect(m_saver.get(), &AlertsSaver::finished, this, &AlertCenter::onSaveFinished);
    connect(m_notifier.get(), &Notifier::activated, this, &AlertCenter::onNotificationActivated);
    readSettings();
    load();
    setLoginItemStatus(m_loginItem->status());
    // Queued, so the status is asked for only once the event loop runs, after the constructor has
    // returned. Since `this` is the context object, the call is dropped if the center is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this] { refreshNotificationStatus(); }, Qt::QueuedConnection);
}

AlertCenter::~AlertCenter()
{
    // The last writes still reach the file; their ends no longer reach a
    // center that is going.
    m_saver->blockSignals(true);
    m_saver->waitForIdle();
}

QString AlertCenter::inUseMessage()
{
    return QStringLiteral("The alerts file is in use by another Quessabrin process; alerts are not saved.");
}

QString AlertCenter::defaultAlertsPath()
{
    // A relative path in the variable is resolved against the current directory; an absolute one
    // is used as it is.
    if (qEnvironmentVariableIsSet("QUESSABRIN_ALERTS_PATH"))
        return QDir::current().absoluteFilePath(qEnvironmentVariable("QUESSABRIN_ALERTS_PATH"));
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Quessabrin/alerts.json");
}

// ---- Settings ----

void AlertCenter::readSettings()
{
    // Each value goes through its setter, so it is written back and its
    // side effect (the permission request) runs at launch too.
    if (m_settings->contains(kMinSeverityKey)) {
        // Text that is no number, or a number outside 0 to 4, ends as high, and the setter stores
        // that in place of the bad value. The range is checked before the cast to int, since
        // 4294967297 would otherwise shrink to 1 and pass as valid.
        const auto value = intSetting(m_settings->value(kMinSeverityKey));
        const auto severity
            = value && *value >= 0 && *value <= 4 ? severityFromRaw(static_cast<int>(*value)) : std::nullopt;
        setMinimumSeverity(severity.value_or(Severity::high));
    }
    if (m_settings->contains(kBackgroundKey))
        setKeepRunningInBackground(boolSetting(m_settings->value(kBackgroundKey)));
    if (m_settings->contains(kNotifyKey))
        setNotificationsEnabled(boolSetting(m_settings->value(kNotifyKey)));
    if (m_settings->contains(kSoundKey))
        setPlaySound(boolSetting(m_settings->value(kSoundKey)));
    // Unlike the other settings, this one is assigned even when nothing is stored, so a missing
    // key means off and is written back as such.
    setStartCaptureAtLaunch(
        m_settings->contains(kAutostartKey) && boolSetting(m_settings->value(kAutostartKey)));
    if (m_settings->contains(kMenuBarKey))
        setShowMenuBarIcon(boolSetting(m_settings->value(kMenuBarKey)));
    if (m_settings->contains(kOpenWindowKey))
        setOpenWindowAtLaunch(boolSetting(m_settings->value(kOpenWindowKey)));
}

void AlertCenter::setMinimumSeverity(Severity value)
{
    // Stored before the comparison, so a choice equal to the current value is still recorded in
    // the settings.
    m_settings->setValue(kMinSeverityKey, raw(value));
    if (value == m_minimumSeverity)
        return;
    m_minimumSeverity = value;
    emit minimumSeverityChanged();
}

// The shared path of the Boolean settings: store the value, then change the field and emit its
// signal only if it differs. The field is written before the signal, so slots that read the
// setting see the new value.
void AlertCenter::assignSetting(bool& field, bool value, const QString& key, void (AlertCenter::*changed)())
{
    m_settings->setValue(key, value);
    if (value == field)
        return;
    field = value;
    emit(this->*changed)();
}

void AlertCenter::setKeepRunningInBackground(bool value)
{
    assignSetting(
        m_keepRunningInBackground, value, kBackgroundKey, &AlertCenter::keepRunningInBackgroundChanged);
}

void AlertCenter::setPlaySound(bool value)
{
    assignSetting(m_playSound, value, kSoundKey, &AlertCenter::playSoundChanged);
}

void AlertCenter::setStartCaptureAtLaunch(bool value)
{
    assignSetting(m_startCaptureAtLaunch, value, kAutostartKey, &AlertCenter::startCaptureAtLaunchChanged);
}

void AlertCenter::setShowMenuBarIcon(bool value)
{
    assignSetting(m_showMenuBarIcon, value, kMenuBarKey, &AlertCenter::showMenuBarIconChanged);
}

void AlertCenter::setOpenWindowAtLaunch(bool value)
{
    assignSetting(m_openWindowAtLaunch, value, kOpenWindowKey, &AlertCenter::openWindowAtLaunchChanged);
}

void AlertCenter::setNotificationsEnabled(bool value)
{
    assignSetting(m_notificationsEnabled, value, kNotifyKey, &AlertCenter::notificationsEnabledChanged);
    // Asked whenever the value is on, even if it was on before; that is how a stored "on" leads to
    // the request at launch.
    if (value)
        requestAuthorization();
}

// ---- Plain state ----

int AlertCenter::unacknowledgedCount() const
{
    return static_cast<int>(std::count_if(
        m_alerts.begin(), m_alerts.end(), [](const MonitorAlert& alert) { return !alert.acknowledged; }));
}

void AlertCenter::setSelectedAlertID(std::optional<Uuid> id)
{
    if (id == m_selectedAlertID)
        return;
    m_selectedAlertID = id;
    emit selectedAlertIDChanged();
}

// There is room for one message only, so a later error replaces an earlier one and the order of
// calls decides which one stays. Setting the same text again emits nothing.
void AlertCenter::setLastError(std::optional<QString> error)
{
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

// Kept out of the settings, so muting lasts only as long as this object. notify() reads the flag
// for each batch; muted alerts are still listed and saved.
void AlertCenter::setMuted(bool value)
{
    if (value == m_muted)
        return;
    m_muted = value;
}

void AlertCenter::setAlerts(std::vector<MonitorAlert> alerts)
{
    if (alerts == m_alerts)
        return;
    m_alerts = std::move(alerts);
    emit alertsChanged();
}

void AlertCenter::setNotificationStatus(NotificationAuthorization status)
{
    if (status == m_notificationStatus)
        return;
    m_notificationStatus = status;
    emit notificationStatusChanged();
}

void AlertCenter::setLoginItemStatus(LoginItemStatus status)
{
    if (status == m_loginItemStatus)
        return;
    m_loginItemStatus = status;
    emit loginItemStatusChanged();
}

// ---- Alerts file ----

void AlertCenter::load()
{
    // Read whoever holds the lock, so a process that may not save still shows the stored history.
    auto result = AlertsFile::read(m_saver->path());
    using Status = AlertsFile::ReadResult::Status;
    if (result.status == Status::loaded) {
        // The keys of stored alerts count as seen, so a finding that raised an alert in an earlier
        // run does not raise it again. They must be collected before the alerts are moved into the
        // list.
        m_seenKeys.clear();
        for (const auto& alert : result.alerts)
            m_seenKeys.insert(alert.key);
        setAlerts(std::move(result.alerts));
    } else if (m_fileLock.state() == FileLock::State::heldElsewhere) {
        // The holder decides what happens to a history it cannot read.
    } else if (result.status == Status::undecodable
        || (result.status == Status::unreadable && QFileInfo(m_alertsPath).isFile())) {
        // History that cannot be used now is kept for the user, never
        // replaced by the next save; the user learns why the list is empty.
        m_saver->keepOldFileFirst();
        setLastError(QStringLiteral("Couldn't read alert history: %1. It will be kept under another name "
                                    "when the next alert is saved.")
                         .arg(QString::fromStdString(result.error)));
    } else if (result.status == Status::unreadable && result.notRegular) {
        // A folder, FIFO or device is neither read nor set aside; the
        // alerts of this run stay in memory and each save says why it failed.
        setLastError(
            QStringLiteral("Couldn't read alert history: %1.").arg(QString::fromStdString(result.error)));
    }
    if (m_fileLock.state() == FileLock::State::heldElsewhere)
        setLastError(inUseMessage());
    refreshBadge();
}

void AlertCenter::save()
{
    // A lock that was not obtained is tried again at each save. If it is still unavailable
    // afterwards, the save goes ahead and the writer reports what fails; only a lock held
    // elsewhere stops it.
    if (m_fileLock.state() == FileLock::State::unavailable) {
        m_fileLock = lockAlertsFile(m_alertsPath, true);
        if (m_fileLock.state() == FileLock::State::heldElsewhere)
            setLastError(inUseMessage());
    }
    if (m_fileLock.state() == FileLock::State::heldElsewhere)
        return; // the holder's list is the file's; this one stays in memory
    // The list's copy for the writer may not fit; the list stays in memory.
    Guard::run([this] { m_saver->save(m_alerts); },
        [this](const JobFailure& failure) {
            setLastError(failure.sentence(QStringLiteral("save alert history")));
        });
}

void AlertCenter::waitForSaved()
{
    m_saver->waitForIdle();
    // An idle writer may still have its result waiting as a queued call. Delivering the saver's
    // queued calls here lets onSaveFinished() run before this returns, without waiting for the
    // event loop.
    QCoreApplication::sendPostedEvents(m_saver.get(), QEvent::MetaCall);
}

void AlertCenter::onSaveFinished(
    const std::optional<QString>& error, const std::optional<QString>& setAsidePath)
{
    if (setAsidePath)
        setLastError(QStringLiteral(
            "Couldn't read alert history, so it was kept as \u201c%1\u201d and a new one begun.")
                         .arg(*setAsidePath));
    // Comes second so that, when an old file was set aside and the save failed as well, the
    // failure is the message that stays.
    if (error)
        setLastError(QStringLiteral("Couldn't save alert history: ") + *error);
}

// ---- Intake ----

std::string AlertCenter::findingKey(const Finding& finding)
{
    // Whole milliseconds toward zero, from the exact nanoseconds.
    const auto millis
        = std::chrono::duration_cast<std::chrono::milliseconds>(finding.time.time_since_epoch());
    // Findings with the same rule and summary within one millisecond share a key and count as one.
    // Rule "R" with summary "S" at 1.5 seconds after the epoch gives "R|1500|S".
    return fmt::format("{}|{}|{}", finding.rule, millis.count(), finding.summary);
}

std::string AlertCenter::monitorKey(TimePoint time)
{
    // Whole seconds and the fraction apart, so the double is the one nearest
    // the exact time rather than the result of dividing a rounded count.
    const auto whole = std::chrono::floor<std::chrono::seconds>(time);
    // For 1.25 seconds after the epoch, `whole` is 1 and the rest 250000000 ns, which gives
    // "monitor|1.25"; exactly 12 seconds prints as "12" and becomes "monitor|12.0". Rounding down
    // keeps the fraction from being negative for times before 1970 too.
    const double seconds = static_cast<double>(whole.time_since_epoch().count())
        + static_cast<double>((time - whole).count()) / 1e9;
    std::string text = fmt::format("{}", seconds);
    if (text.find_first_of(".eEn") == std::string::npos) // whole numbers still show a point
        text += ".0";
    return "monitor|" + text;
}

void AlertCenter::handle(std::span<const Finding> findings, std::span<const ESEvent* const> events)
{
    // Called from the live monitor's slot: nothing may escape.
    try {
        // A finding that passed the checks, with its key. The pointer leads into the caller's
        // span, so it must not be kept beyond this call.
        struct Fresh {
            const Finding* finding;
            std::string key;
        };
        std::vector<Fresh> fresh;
        for (const auto& finding : findings) {
            if (finding.severity < m_minimumSeverity)
                continue; // not marked as seen: a lower minimum may take it later
            std::string key = findingKey(finding);
            // Inserting both tests and marks the key, so a second copy within the same batch is
            // dropped too. The set takes a copy, which leaves `key` free to be moved below.
            if (!m_seenKeys.insert(key).second)
                continue;
            fresh.push_back({&finding, std::move(key)});
        }
        if (fresh.empty())
            return;

        // Only the evidence ids of new findings are looked up, so the pass
        // over the buffer (once a second, up to the whole live buffer)
        // allocates nothing per event. The first event with an id wins.
        std::unordered_map<std::int64_t, const ESEvent*> byID;
        byID.reserve(fresh.size() * kEvidenceLines);
        for (const auto& item : fresh) {
            const auto& ids = item.finding->eventIDs;
            // Only the last five ids serve as evidence: eight ids give indexes 3 to 7, three ids
            // give 0 to 2. The size is compared first because the subtraction is unsigned and
            // would wrap around for short lists.
            for (std::size_t i = ids.size() > kEvidenceLines ? ids.size() - kEvidenceLines : 0;
                 i < ids.size(); ++i)
                byID.emplace(raw(ids[i]), nullptr);
        }
        // Counts distinct ids, as the map has already merged ids shared by several findings. The
        // scan of the buffer can stop once each has its event.
        std::size_t unresolved = byID.size();
        for (const ESEvent* event : events) {
            if (unresolved == 0)
                break;
            const auto it = byID.find(raw(event->id));
            if (it != byID.end() && !it->second) {
                it->second = event;
                --unresolved;
            }
        }

        std::vector<MonitorAlert> batch;
        batch.reserve(fresh.size());
        for (auto& item : fresh) {
            const Finding& finding = *item.finding;
            MonitorAlert alert;
            alert.id = randomUuid();
            alert.kind = MonitorAlert::Kind::finding;
            alert.key = std::move(item.key);
            alert.eventTime = finding.time;
            alert.raisedAt = now();
            alert.severityRaw = raw(finding.severity);
            alert.rule = finding.rule;
            alert.category = finding.category;
            alert.technique = finding.technique;
            alert.summary = finding.summary;
            alert.explanation = finding.explanation;
            alert.user = finding.user;
            alert.process = finding.process;
            const auto& ids = finding.eventIDs;
            for (std::size_t i = ids.size() > kEvidenceLines ? ids.size() - kEvidenceLines : 0;
                 i < ids.size(); ++i) {
                // The loop covers the same ids that were put into the map above, so the lookup
                // adds no entries. An id whose event is not in the buffer still maps to null, and
                // its evidence line is left out.
                if (const ESEvent* event = byID[raw(ids[i])])
                    alert.evidence.push_back(EventFormatter::text(*event, UserResolver::shared()));
            }
            batch.push_back(std::move(alert));
        }
        // Added before notifying, so an alert is already in the list when a click on its
        // notification asks for it. add() receives a copy because notify() still needs the batch.
        add(batch);
        notify(batch, false);
    } catch (const std::exception&) {
        setLastError(JobFailure::ofCurrentException().sentence(QStringLiteral("record new alerts")));
    }
}

// Does not pass through handle(), so neither the minimum severity nor the seen keys can hold this
// alert back. Its notification still obeys the setting and the mute.
void AlertCenter::raiseMonitorAlert(const QString& message)
{
    // Called from the live monitor's watchdog: nothing may escape.
    Guard::run(
        [&] {
            MonitorAlert alert;
            alert.id = randomUuid();
            alert.kind = MonitorAlert::Kind::monitor;
            alert.key = monitorKey(now());
            alert.eventTime = now();
            alert.raisedAt = now();
            alert.severityRaw = raw(Severity::high);
            alert.rule = "Background monitoring stopped";
            alert.category = "Monitor";
            alert.summary = message.toStdString();
            alert.explanation
                = "Live capture ended without being stopped from Quessabrin, so new activity is no longer "
                  "being checked. Restart monitoring from the menu bar or the Background Monitor screen.";
            alert.user = kNoUser;
            std::vector<MonitorAlert> batch{std::move(alert)};
            add(batch);
            notify(batch, false);
        },
        [this](const JobFailure& failure) {
            setLastError(failure.sentence(QStringLiteral("record the alert")));
        });
}

void AlertCenter::sendTestAlert()
{
    // Called from a button: nothing may escape.
    Guard::run(
        [&] {
            MonitorAlert alert;
            alert.id = randomUuid();
            alert.kind = MonitorAlert::Kind::monitor;
            // The random part gives each test its own key, so repeated tests stay distinct.
            alert.key = "test|" + randomUuid().text();
            alert.eventTime = now();
            alert.raisedAt = alert.eventTime;
            alert.severityRaw = raw(Severity::high);
            alert.rule = "Test alert";
            alert.category = "Monitor";
            alert.summary = "This is what a High or Critical finding will look like.";
            alert.explanation
                = "Sent from the Background Monitor settings to check that notifications are delivered.";
            alert.user = loginName();
            std::vector<MonitorAlert> batch{std::move(alert)};
            add(batch);
            // Forced, so the test is posted even while notifications are off or muted.
            notify(batch, true);
        },
        [this](const JobFailure& failure) {
            setLastError(failure.sentence(QStringLiteral("record the alert")));
        });
}

// Puts the batch in front of the list in reverse, so its last alert comes first, and cuts the
// result to kMaxAlerts by dropping the oldest. With a limit of 3, batch [a, b] and list [c, d]
// give [b, a, c].
void AlertCenter::add(std::vector<MonitorAlert> batch)
{
    std::vector<MonitorAlert> list;
    // Reserved before anything is moved: if memory runs out here, m_alerts is still whole, and the
    // loops below never have to reallocate.
    list.reserve(std::min(batch.size() + m_alerts.size(), kMaxAlerts));
    for (auto it = batch.rbegin(); it != batch.rend() && list.size() < kMaxAlerts; ++it)
        list.push_back(std::move(*it));
    for (auto it = m_alerts.begin(); it != m_alerts.end() && list.size() < kMaxAlerts; ++it)
        list.push_back(std::move(*it));
    // By now the old elements are moved from or beyond the limit, so they are dropped before the
    // new list takes their place. The signal waits until the list is complete.
    m_alerts.clear();
    m_alerts.swap(list);
    emit alertsChanged();
    save();
    refreshBadge();
}

void AlertCenter::notify(std::span<const MonitorAlert> alerts, bool force)
{
    if (!force && (!m_notificationsEnabled || m_muted))
        return;
    // The alerts are in the list whatever happens here.
    Guard::run(
        [&] {
            for (const auto& notification : AlertNotifications::build(alerts, m_playSound))
                m_notifier->post(notification);
        },
        [this](const JobFailure& failure) {
            setLastError(failure.sentence(QStringLiteral("show a notification")));
        });
}

void AlertCenter::refreshBadge()
{
    // Without an application object the badge is left alone.
    if (!QCoreApplication::instance())
        return;
    Guard::run([this] { m_badge->setCount(unacknowledgedCount()); },
        [this](const JobFailure& failure) {
            setLastError(failure.sentence(QStringLiteral("show the alert count")));
        });
}

// Clears all delivered notifications at once, which is why only acknowledgeAll() and clearAll()
// call it and the changes to chosen alerts do not.
void AlertCenter::removeDelivered()
{
    Guard::run([this] { m_notifier->removeAllDelivered(); },
        [this](const JobFailure& failure) {
            setLastError(failure.sentence(QStringLiteral("remove the notifications")));
        });
}

// ---- List changes ----

void AlertCenter::acknowledge(Uuid id)
{
    const auto it
        = std::find_if(m_alerts.begin(), m_alerts.end(), [&](const auto& alert) { return alert.id == id; });
    // An unknown id, for example of an alert already deleted or pushed out by the limit, changes
    // nothing and saves nothing.
    if (it == m_alerts.end())
        return;
    if (!it->acknowledged) {
        it->acknowledged = true;
        emit alertsChanged();
    }
    // Saved even if the alert was acknowledged before, which gives an earlier failed save another
    // try.
    save();
    refreshBadge();
}

void AlertCenter::acknowledgeAll()
{
    bool changed = false;
    for (auto& alert : m_alerts) {
        // The old flag has to be read before the next line sets it; otherwise no change would ever
        // be noticed and the signal would not be sent.
        changed = changed || !alert.acknowledged;
        alert.acknowledged = true;
    }
    if (changed)
        emit alertsChanged();
    save();
    refreshBadge();
    removeDelivered();
}

void AlertCenter::deleteAlerts(const std::unordered_set<Uuid>& ids)
{
    // The keys stay in m_seenKeys, so a deleted finding does not come back while this object
    // lives. After a restart the set is filled from the stored alerts alone, which no longer
    // include it.
    if (std::erase_if(m_alerts, [&](const MonitorAlert& alert) { return ids.contains(alert.id); }) > 0)
        emit alertsChanged();
    save();
    refreshBadge();
}

void AlertCenter::clearAll()
{
    if (!m_alerts.empty()) {
        m_alerts.clear();
        emit alertsChanged();
    }
    // Runs for an empty list as well, so the file and the badge are brought in line with it even
    // when there was nothing to clear.
    save();
    refreshBadge();
    removeDelivered();
}

// ---- Notifications and login item ----

void AlertCenter::requestAuthorization()
{
    // The status is read again once the request is answered, so it comes from the notifier rather
    // than from an assumption about the answer.
    Guard::run([this] { m_notifier->requestAuthorization([this] { refreshNotificationStatus(); }); },
        [this](const JobFailure& failure) {
            setLastError(failure.sentence(QStringLiteral("ask for permission to notify")));
        });
}

void AlertCenter::refreshNotificationStatus()
{
    // The notifier is owned here, so its callbacks never outlive this object.
    Guard::run(
        [this] {
            m_notifier->fetchStatus(
                [this](NotificationAuthorization status) { setNotificationStatus(status); });
        },
        [this](const JobFailure& failure) {
            setLastError(failure.sentence(QStringLiteral("read the notification permission")));
        });
}

void AlertCenter::onNotificationActivated(const QString& alertID)
{
    // A click whose alert id is missing or malformed still leads to the
    // monitor screen, with no alert selected rather than a stale one.
    std::optional<Uuid> id;
    // If the conversion throws, `id` stays empty and the click is handled like one without an id.
    Guard::run([&] { id = parseUuid(alertID.toStdString()); }, [](const JobFailure&) {});
    // Selected before the signal is sent, so a slot that opens the monitor screen already finds
    // the right selection.
    setSelectedAlertID(id);
    emit alertNotificationClicked();
}

// An entry still waiting for approval counts as on, because it has been requested; only the
// approval is outstanding.
bool AlertCenter::launchAtLogin() const
{
    return m_loginItemStatus == LoginItemStatus::enabled
        || m_loginItemStatus == LoginItemStatus::requiresApproval;
}

void AlertCenter::setLaunchAtLogin(bool value)
{
    if (const auto error = m_loginItem->setEnabled(value))
        setLastError(QStringLiteral("Couldn't update the login item: ") + *error);
    // Read back from the login item instead of taken from `value`, so after a failed change the
    // status still shows what is really set.
    setLoginItemStatus(m_loginItem->status());
}

void AlertCenter::refreshLoginItemStatus()
{
    setLoginItemStatus(m_loginItem->status());
}
