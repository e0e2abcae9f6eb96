#pragma once

#include "Alerts/AlertCenter.h"
#include "Live/LiveMonitor.h"
#include "Model/Screen.h"
#include "Store/EventStore.h"
#include "Store/ExportJobs.h"
#include "Store/ProcessSelection.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// Regular: the main window is shown. Accessory: the main window is hidden and
// only the tray icon remains.
enum class ActivationPolicy { regular, accessory };

// The graphical application's long-lived objects and its application-level
// duties: the store, the live monitor and the alert center (made in that
// order, kept for the whole run), the process-selection hand-off, the one way
// to bring the main window forward, the file-open queue, the activation
// policy and the launch steps. Made once in main; tests make their own with
// injected parts. GUI thread only.
class AppServices : public QObject {
    Q_OBJECT

public:
    // What the platform provides; tests replace parts of it.
    struct Environment {
        // "live.events"; null: the application's own settings.
        std::unique_ptr<QSettings> liveSettings;
        LiveMonitor::Environment live = LiveMonitor::defaultEnvironment();
        // Settings, notifier, badge and login item of the alert center; empty
        // parts get the desktop's own.
        AlertCenterSetup alerts;
        // Whether the desktop has a status area; null asks QSystemTrayIcon.
        std::function<bool()> trayAvailable;
        // Null: QCoreApplication::arguments() and the current folder.
        std::optional<QStringList> arguments;
        std::optional<QString> workingFolder;
        // How long after launch the window hides when it is not to open.
        std::chrono::milliseconds hideDelay{300};
    };

    // The desktop's own parts.
    AppServices();
    explicit AppServices(Environment environment, QObject* parent = nullptr);
    ~AppServices() override;

    EventStore& store() { return m_store; }
    LiveMonitor& live() { return *m_live; }
    AlertCenter& alerts() { return *m_alerts; }
    ProcessSelection& processSelection() { return m_processSelection; }
    // The event exports under way; the quit finishes or cancels them.
    ExportJobs& exports() { return m_exports; }

    // Program path first.
    QStringList arguments() const { return m_arguments; }
    QString workingFolder() const { return m_workingFolder; }

    // ---- Tray ----
    bool trayAvailable() const;
    // The menu-bar icon setting as every rule reads it: off without a tray.
    bool menuBarIconShown() const;
    // keepRunningInBackground and menuBarIconShown(): closing the main window
    // hides the application instead of quitting it.
    bool runsInBackground() const;

    // ---- Main window ----
    ActivationPolicy activationPolicy() const { return m_policy; }
    void setActivationPolicy(ActivationPolicy policy);

    // Sets the store's screen when given and different, makes the
    // application regular and calls openMainWindow when set.
    void showMainWindow(std::optional<Screen> screen = {});
    // Shows, raises and activates the main window; empty until a window is attached.
    std::function<void()> openMainWindow;

    // Watches `window` (object name "main"): each time it is shown the appear
    // steps run (see mainWindowAppeared), each time it is hidden or closed
    // the disappear step; also sets openMainWindow to bring it forward.
    void attachMainWindow(QWidget* window);
    // Regular policy; the launch arguments (screen, sample, files), then at
    // the first appearance only mainWindowFirstAppeared; at every one the
    // open handler (regular files into the store) and the pending files.
    void mainWindowAppeared();
    // Accessory policy when the application runs in the background.
    void mainWindowDisappeared();

    // ---- Files asked to be opened (a second launch, drops) ----
    // Installs the handler and hands it the pending files at once.
    void setOpenHandler(std::function<void(const QStringList&)> handler);
    // To the handler, or queued until one is installed.
    void openFiles(const QStringList& paths);
    const QStringList& pendingFiles() const { return m_pendingFiles; }

    // ---- Application events ----
    // Once, when the event loop is about to start: live capture at launch,
    // and the hiding of the window when it is not to open.
    void applicationLaunched();
    // The application was started again (a second launch, a launcher click).
    void reopen();
    // The application quits: the live capture is released and left idle.
    void applicationWillTerminate();

signals:
    // runsInBackground() may have changed (settings or tray).
    void runsInBackgroundChanged();
    // The main window appeared for the first time and the launch arguments'
    // loads have started (main starts the screenshot run on it).
    void mainWindowFirstAppeared();

private:
    void hideMainWindows();

    std::unique_ptr<QSettings> m_liveSettings;
    EventStore m_store;
    std::unique_ptr<LiveMonitor> m_live;
    std::unique_ptr<AlertCenter> m_alerts;
    ProcessSelection m_processSelection;
    // After the store: an export borrows its names, and ends first.
    ExportJobs m_exports;
    std::function<bool()> m_trayAvailable;
    QStringList m_arguments;
    QString m_workingFolder;
    std::chrono::milliseconds m_hideDelay;

    ActivationPolicy m_policy = ActivationPolicy::regular;
    bool m_appeared = false;
    std::function<void(const QStringList&)> m_openHandler;
    QStringList m_pendingFiles;
};
