#pragma once

#include "Alerts/MonitorAlert.h"
#include "Analysis/Finding.h"
#include "Model/ESEvent.h"
#include "Platform/Badge.h"
#include "Platform/LoginItem.h"
#include "Platform/Notifier.h"
#include "Support/FileLock.h"

#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

class AlertsSaver;

// What the alert center talks to; anything left empty gets the desktop's
// own (the application's settings, the session bus, XDG autostart).
struct AlertCenterSetup {
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<Badge> badge;
    std::unique_ptr<LoginItem> loginItem;
};

// The one alert store: the background-monitoring settings, the alerts
// (newest first, kept in the alerts file) with the keys already seen, the
// notification and login-item state. Lives on the GUI thread and changes
// only there; the alerts file is written by a worker, in order.
class AlertCenter : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxAlerts = 1000;

    explicit AlertCenter(AlertCenterSetup setup = {}, QObject* parent = nullptr);
    ~AlertCenter() override; // waits for the last save

    // Shown while another process holds the alerts file.
    static QString inUseMessage();

    // "QUESSABRIN_ALERTS_PATH" when set, else <generic data>/Quessabrin/alerts.json.
    static QString defaultAlertsPath();
    QString alertsPath() const { return m_alertsPath; }

    // ---- Settings: written on every assignment, signalled only on change ----
    Severity minimumSeverity() const { return m_minimumSeverity; }
    void setMinimumSeverity(Severity value);
    bool keepRunningInBackground() const { return m_keepRunningInBackground; }
    void setKeepRunningInBackground(bool value);
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    void setNotificationsEnabled(bool value); // true also asks for permission
    bool playSound() const { return m_playSound; }
    void setPlaySound(bool value);
    bool startCaptureAtLaunch() const { return m_startCaptureAtLaunch; }
    void setStartCaptureAtLaunch(bool value);
    bool showMenuBarIcon() const { return m_showMenuBarIcon; }
    void setShowMenuBarIcon(bool value);
    bool openWindowAtLaunch() const { return m_openWindowAtLaunch; }
    void setOpenWindowAtLaunch(bool value);

    // ---- State ----
    const std::vector<MonitorAlert>& alerts() const { return m_alerts; }
    int unacknowledgedCount() const;
    NotificationAuthorization notificationStatus() const { return m_notificationStatus; }
    LoginItemStatus loginItemStatus() const { return m_loginItemStatus; }
    // Enabled or waiting for approval.
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool value);
    // Reads the login item's status again (it changes outside the program,
    // e.g. when the user approves it); signals only on a change.
    void refreshLoginItemStatus();
    std::optional<Uuid> selectedAlertID() const { return m_selectedAlertID; }
    void setSelectedAlertID(std::optional<Uuid> id);
    std::optional<QString> lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> error);
    bool muted() const { return m_muted; }
    void setMuted(bool value);
    // Keys of every finding taken this run or found in the alerts file;
    // removing alerts never removes keys.
    const std::unordered_set<std::string>& seenKeys() const { return m_seenKeys; }
    bool hasSeen(const std::string& key) const { return m_seenKeys.contains(key); }

    // ---- Intake ----
    // New findings at or above the minimum severity become alerts; called
    // with every analysis of the live buffer, so a finding is taken once.
    void handle(std::span<const Finding> findings, std::span<const ESEvent* const> events);
    // Live capture ended without being stopped.
    void raiseMonitorAlert(const QString& message);
    // Posted even when notifications are off or muted.
    void sendTestAlert();

    // ---- List changes; each saves and refreshes the badge ----
    void acknowledge(Uuid id);
    void acknowledgeAll();
    void deleteAlerts(const std::unordered_set<Uuid>& ids);
    void clearAll();

    // ---- Notification permission ----
    void requestAuthorization();
    void refreshNotificationStatus();

    // Blocks until every save asked for so far is on disk and its outcome
    // is in `lastError` (shutdown, tests).
    void waitForSaved();

    // rule|milliseconds since 1970|summary
    static std::string findingKey(const Finding& finding);
    // "monitor|" + seconds since 1970 as the shortest decimal with a point.
    static std::string monitorKey(TimePoint now);

signals:
    void minimumSeverityChanged();
    void keepRunningInBackgroundChanged();
    void notificationsEnabledChanged();
    void playSoundChanged();
    void startCaptureAtLaunchChanged();
    void showMenuBarIconChanged();
    void openWindowAtLaunchChanged();
    void alertsChanged(); // also the unacknowledged count
    void notificationStatusChanged();
    void loginItemStatusChanged();
    void selectedAlertIDChanged();
    void lastErrorChanged();
    // A notification was clicked; `selectedAlertID` already names its alert.
    // The shell shows the background-monitor screen.
    void alertNotificationClicked();

private:
    void readSettings();
    void assignSetting(bool& field, bool value, const QString& key, void (AlertCenter::*changed)());
    void load();
    void save();
    void add(std::vector<MonitorAlert> batch);
    void notify(std::span<const MonitorAlert> alerts, bool force);
    void refreshBadge();
    void removeDelivered();
    void setAlerts(std::vector<MonitorAlert> alerts);
    void setNotificationStatus(NotificationAuthorization status);
    void setLoginItemStatus(LoginItemStatus status);
    void onSaveFinished(const std::optional<QString>& error, const std::optional<QString>& setAsidePath);
    void onNotificationActivated(const QString& alertID);

    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<Badge> m_badge;
    std::unique_ptr<LoginItem> m_loginItem;
    QString m_alertsPath;
    // Taken at start-up when its file is already there, else by the first
    // save, and held while the center lives; without it (another process has
    // it) the center reads the history but never writes the file.
    FileLock m_fileLock;
    std::unique_ptr<AlertsSaver> m_saver;

    Severity m_minimumSeverity = Severity::high;
    bool m_keepRunningInBackground = true;
    bool m_notificationsEnabled = true;
    bool m_playSound = true;
    bool m_startCaptureAtLaunch = false;
    bool m_showMenuBarIcon = true;
    bool m_openWindowAtLaunch = true;
    std::vector<MonitorAlert> m_alerts;
    NotificationAuthorization m_notificationStatus = NotificationAuthorization::notDetermined;
    LoginItemStatus m_loginItemStatus = LoginItemStatus::notRegistered;
    std::optional<Uuid> m_selectedAlertID;
    std::optional<QString> m_lastError;
    bool m_muted = false;
    std::unordered_set<std::string> m_seenKeys;
};
