#include "Services/AppServices.h"

#include "Services/LaunchArguments.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

// Turns the main window's show and hide into the services' appear and
// disappear steps. Minimising (a spontaneous hide) is no disappearance.
class WindowWatcher : public QObject {
public:
    WindowWatcher(AppServices& services, QWidget* window)
        : QObject(window)
        , m_services(services)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            m_services.mainWindowAppeared();
        else if (event->type() == QEvent::Hide && !event->spontaneous())
            m_services.mainWindowDisappeared();
        return QObject::eventFilter(watched, event);
    }

private:
    AppServices& m_services;
};

} // namespace

AppServices::AppServices()
    : AppServices(Environment{})
{ }

AppServices::AppServices(Environment environment, QObject* parent)
    : QObject(parent)
    , m_liveSettings(
          environment.liveSettings ? std::move(environment.liveSettings) : std::make_unique<QSettings>())
    , m_live(std::make_unique<LiveMonitor>(*m_liveSettings, std::move(environment.live)))
    , m_alerts(std::make_unique<AlertCenter>(std::move(environment.alerts)))
    , m_trayAvailable(environment.trayAvailable ? std::move(environment.trayAvailable)
                                                : [] { return QSystemTrayIcon::isSystemTrayAvailable(); })
    , m_arguments(environment.arguments ? *environment.arguments : QCoreApplication::arguments())
    , m_workingFolder(environment.workingFolder ? *environment.workingFolder : QDir::currentPath())
    , m_hideDelay(environment.hideDelay)
{
    // The live monitor's results reach the alert center unchanged; this is
    // the only place the two are joined.
    AlertCenter* alerts = m_alerts.get();
    connect(m_live.get(), &LiveMonitor::analysisFinished, alerts,
        [alerts](const FindingsPtr& findings, const LiveEventsPtr& events) {
            if (findings && events)
                alerts->handle(*findings, events->span());
        });
    connect(m_live.get(), &LiveMonitor::unexpectedStop, alerts, &AlertCenter::raiseMonitorAlert);

    // The center has already selected the clicked alert.
    connect(
        alerts, &AlertCenter::alertNotificationClicked, this, [this] { showMainWindow(Screen::monitor); });
    connect(
        alerts, &AlertCenter::keepRunningInBackgroundChanged, this, &AppServices::runsInBackgroundChanged);
    connect(alerts, &AlertCenter::showMenuBarIconChanged, this, &AppServices::runsInBackgroundChanged);
}

AppServices::~AppServices() = default;

bool AppServices::trayAvailable() const
{
    return m_trayAvailable();
}

bool AppServices::menuBarIconShown() const
{
    return m_alerts->showMenuBarIcon() && trayAvailable();
}

bool AppServices::runsInBackground() const
{
    return m_alerts->keepRunningInBackground() && menuBarIconShown();
}

void AppServices::setActivationPolicy(ActivationPolicy policy)
{
    if (policy == m_policy)
        return;
    m_policy = policy;
}

void AppServices::showMainWindow(std::optional<Screen> screen)
{
    if (screen && *screen != m_store.screen())
        m_store.setScreen(*screen);
    setActivationPolicy(ActivationPolicy::regular);
    if (openMainWindow)
        openMainWindow();
}

void AppServices::attachMainWindow(QWidget* window)
{
    new WindowWatcher(*this, window);
    openMainWindow = [window = QPointer<QWidget>(window)] {
        if (!window)
            return;
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    };
    if (window->isVisible())
        mainWindowAppeared();
}

void AppServices::mainWindowAppeared()
{
    setActivationPolicy(ActivationPolicy::regular);
    // The arguments apply at every appearance: a window reopened from the
    // menu bar comes back on the screen it was launched for. The loads test
    // the store, so they never run again while it holds events.
    const LaunchArguments launch = parseLaunchArguments(m_arguments, m_workingFolder);
    if (launch.screen && *launch.screen != m_store.screen())
        m_store.setScreen(*launch.screen);
    // Both loads test the count before either has started, so --sample
    // with files loads both.
    const bool empty = m_store.events()->events.empty();
    if (launch.sample && empty)
        m_store.openSample();
    if (!launch.files.isEmpty() && empty)
        m_store.open(launch.files, CaptureSource::Kind::file);
    // The screenshot run ends the application; one run is all it needs.
    if (!m_appeared) {
        m_appeared = true;
        emit mainWindowFirstAppeared();
    }
    // Every path goes to the store, which says which cannot be read.
    setOpenHandler([this](const QStringList& paths) { m_store.open(paths, CaptureSource::Kind::file); });
}

void AppServices::mainWindowDisappeared()
{
    if (runsInBackground())
        setActivationPolicy(ActivationPolicy::accessory);
}

void AppServices::setOpenHandler(std::function<void(const QStringList&)> handler)
{
    m_openHandler = std::move(handler);
    if (m_openHandler && !m_pendingFiles.isEmpty()) {
        const QStringList taken = std::exchange(m_pendingFiles, {});
        m_openHandler(taken);
    }
}

void AppServices::openFiles(const QStringList& paths)
{
    if (m_openHandler)
        m_openHandler(paths);
    else
        m_pendingFiles.append(paths);
}

void AppServices::applicationLaunched()
{
    if (m_alerts->startCaptureAtLaunch())
        m_live->start();
    // Read in this order, the later settings only when the earlier hold.
    const bool hides = !m_alerts->openWindowAtLaunch() && m_alerts->keepRunningInBackground()
        && menuBarIconShown() && m_arguments.size() < 2;
    if (hides) {
        QTimer::singleShot(m_hideDelay, this, [this] {
            hideMainWindows();
            setActivationPolicy(ActivationPolicy::accessory);
        });
    }
}

void AppServices::hideMainWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const bool isMain = window->objectName() == QStringLiteral("main")
            || (window->objectName().isEmpty() && window->windowTitle() == QStringLiteral("Quessabrin"));
        if (isMain && window->isVisible())
            window->close();
    }
}

void AppServices::reopen()
{
    // A launcher click or second launch brings the window forward whether or
    // not it is shown, as activating the application would.
    showMainWindow();
}

void AppServices::applicationWillTerminate()
{
    m_live->stop();
}
