/*
 * Renders a list of screens from the live main window into PNG files and then ends the application
 * with a status, or calls the finish function it was given. Options come from environment
 * variables or from the caller; a Run object then goes from waiting for the data to sizing the
 * window, and alternates between showing a screen and saving it. Each wait is a timer and not a
 * blocking loop. Errors go to one stream and are remembered, so one failed picture does not stop
 * the others but does change the final status.
 */
#include "Shell/Snapshotter.h"

#include "Alerts/AlertCenter.h"
#include "Services/AppServices.h"
#include "Store/EventStore.h"
#include "Style/Symbols.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace Snapshotter {

namespace {

constexpr int kWidth = 1440;
constexpr int kHeight = 900;

QWidget* findMainWindow()
{
    const auto windows = QApplication::topLevelWidgets();
    const auto visible = [](const QWidget* window) { return window->isVisible() && !window->isHidden(); };
    for (QWidget* window : windows) {
        if (visible(window) && window->objectName() == QStringLiteral("main"))
            return window;
    }
    return nullptr;
}

// One run: wait for the data, size the window, then one picture per screen.
// Lives on the GUI thread; every step is a timer callback, so the window
// redraws and the store's background work goes on in between.
class Run : public QObject {
public:
    // The services own the run as its parent, so it cannot outlive the reference it holds;
    // normally it deletes itself earlier, in finish.
    Run(AppServices& services, Options options)
        : QObject(&services)
        , m_services(services)
        , m_options(std::move(options))
    { }

    void start()
    {
        // A folder that cannot be made is reported with each picture.
        QDir().mkpath(m_options.directory);
        // Starts the clock that maxWait is measured against, so the time until the event loop
        // first runs counts too.
        m_waited.start();
        // The first test runs from the event loop, which may not be running
        // yet when the window first appears.
        QTimer::singleShot(0, this, [this] { waitForData(); });
    }

private:
    // Only reports and marks the run as failed. The caller decides whether to go on, as render
    // does for the next screen, or to finish.
    void fail(const QString& what)
    {
        std::fprintf(m_options.errors, "Quessabrin screenshot run: %s\n", qPrintable(what));
        std::fflush(m_options.errors);
        m_failed = true;
    }

    void waitForData()
    {
        EventStore& store = m_services.store();
        const bool empty = store.events()->events.empty();
        // An idle store without events has nothing on the way, so the run ends now and does not
        // use up maxWait.
        if (!store.isBusy() && empty) {
            QString reason = QStringLiteral("no events were loaded; nothing to render");
            if (store.lastError())
                reason += QStringLiteral(" (") + *store.lastError() + QLatin1Char(')');
            fail(reason);
            return finish();
        }
        // Loaded events are not enough: a filter still at work could change what the screens show.
        if (!empty && !store.isBusy() && !store.isFiltering())
            return sizeWindow();
        // Checked once per poll, so the wait can run over. With a limit of 1000 ms and a poll of
        // 300 ms, the test at 900 ms waits again and the one at 1200 ms gives up.
        if (m_waited.elapsed() >= m_options.maxWait.count()) {
            fail(QStringLiteral("the capture did not finish loading within %1 s")
                     .arg(m_options.maxWait.count() / 1000.0));
            return finish();
        }
        QTimer::singleShot(m_options.poll, this, [this] { waitForData(); });
    }

    void sizeWindow()
    {
        m_window = findMainWindow();
        if (!m_window) {
            fail(QStringLiteral("no visible main window to render"));
            return finish();
        }
        m_window->resize(kWidth, kHeight);
        if (const QScreen* screen = m_window->screen()) {
            // Centers the frame, title bar included, in the part of the screen that panels leave
            // free.
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
        nextScreen();
    }

    // Shows one screen and schedules its picture. The timer callback advances m_next and calls
    // this again, so the screens are handled strictly one after another; an empty list finishes at
    // once.
    void nextScreen()
    {
        if (m_next >= m_options.screens.size())
            return finish();
        const Screen screen = m_options.screens[m_next];
        EventStore& store = m_services.store();
        if (store.screen() != screen)
            store.setScreen(screen);
        // Preparation follows the switch of screen and precedes the settle delay, so the selection
        // it makes has time to be drawn.
        if (screen == Screen::events)
            prepareEvents(store);
        if (screen == Screen::monitor && m_options.prepareAlerts)
            prepareMonitor(m_services.alerts(), store);
        QTimer::singleShot(m_options.settle, this, [this, screen] {
            render(screen);
            // Advances whether or not the picture was saved, so a failing screen is not tried
            // again.
            ++m_next;
            nextScreen();
        });
    }

    void render(Screen screen)
    {
        const QString path = QDir(m_options.directory)
                                 .filePath(QString::fromUtf8(rawValue(screen).data(),
                                               static_cast<qsizetype>(rawValue(screen).size()))
                                     + QStringLiteral(".png"));
        // The pointer turns null by itself if the window is destroyed during a settle delay.
        if (!m_window) {
            fail(QStringLiteral("%1: the main window is gone").arg(path));
            return;
        }
        const QImage image = m_window->grab().toImage();
        if (image.isNull()) {
            fail(QStringLiteral("%1: the window gave no picture").arg(path));
            return;
        }
        // Written beside the target and renamed, so a failed run leaves an
        // earlier picture whole.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
            return;
        }
        if (!image.save(&file, "PNG")) {
            // Drops the partial data, so the existing picture is not replaced.
            file.cancelWriting();
            fail(QStringLiteral("%1: the picture could not be encoded as PNG").arg(path));
            return;
        }
        // The target changes only here, and a late write or rename error also shows up only here.
        if (!file.commit())
            fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    }

    void finish()
    {
        // Names painted as a neutral glyph: a screen asked for a symbol the
        // table lacks. Listed, not a failure.
        const QStringList unknown = Symbols::unknownSymbols();
        if (!unknown.isEmpty()) {
            std::fprintf(m_options.errors, "Quessabrin screenshot run: symbols without an icon: %s\n",
                qPrintable(unknown.join(QStringLiteral(", "))));
            std::fflush(m_options.errors);
        }
        const int status = m_failed ? 1 : 0;
        // Taken out of the options first, so the callback does not depend on this object's
        // lifetime. The deletion below is deferred to the event loop and does not take effect
        // before the call.
        auto done = std::move(m_options.finish);
        deleteLater();
        if (done)
            done(status);
        else
            QCoreApplication::exit(status);
    }

    AppServices& m_services;
    Options m_options;
    QElapsedTimer m_waited;
    QPointer<QWidget> m_window;
    std::size_t m_next = 0;
    bool m_failed = false;
};

} // namespace

std::optional<QString> directory()
{
    // Whether the variable is set decides if a run is wanted; its content is not checked here.
    if (!qEnvironmentVariableIsSet("QUESSABRIN_SNAPSHOT_DIR"))
        return std::nullopt;
    return qEnvironmentVariable("QUESSABRIN_SNAPSHOT_DIR");
}

// Keeps the order given and drops unknown names silently. A name given twice is rendered twice
// into the same file. With no known name left, or no value at all, the result is every screen.
std::vector<Screen> screenList(const std::optional<QString>& value)
{
    std::vector<Screen> screens;
    if (value) {
        for (const QString& piece : value->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (const auto screen = screenFromRaw(piece.toStdString()))
                screens.push_back(*screen);
        }
    }
    if (screens.empty())
        screens.assign(kAllScreens.begin(), kAllScreens.end());
    return screens;
}

std::optional<Options> optionsFromEnvironment()
{
    const auto folder = directory();
    if (!folder)
        return std::nullopt;
    // Only the folder, the screens and the alert switch are filled in; the timings, the error
    // stream and the finish function keep their defaults.
    Options options;
    options.directory = *folder;
    std::optional<QString> names;
    if (qEnvironmentVariableIsSet("QUESSABRIN_SNAPSHOT_SCREENS"))
        names = qEnvironmentVariable("QUESSABRIN_SNAPSHOT_SCREENS");
    options.screens = screenList(names);
    options.prepareAlerts = qEnvironmentVariableIsSet("QUESSABRIN_ALERTS_PATH");
    return options;
}

// Takes the first match in the order given, so the choice is repeatable for the same events. An
// exec event without a target is passed over, as its signer cannot be asked for.
std::optional<EventID> firstUnsignedNewImage(std::span<const ESEvent* const> events)
{
    const auto found = std::find_if(events.begin(), events.end(), [](const ESEvent* event) {
        return event->type == "exec" && event->target && event->target->signer() == SignerKind::unsigned_;
    });
    if (found == events.end())
        return std::nullopt;
    return (*found)->id;
}

void prepareEvents(EventStore& store)
{
    // A selection that already exists is left alone; without one and without a match, nothing is
    // selected.
    if (store.selectedEventID())
        return;
    if (const auto id = firstUnsignedNewImage(store.events()->events))
        store.setSelectedEventID(*id);
}

void prepareMonitor(AlertCenter& alerts, const EventStore& store)
{
    // Muted before the findings are handed over, so the alerts they raise are handled in the muted
    // state. It is not undone afterwards.
    alerts.setMuted(true);
    alerts.handle(store.findings(), store.events()->events);
    const auto& list = alerts.alerts();
    const auto critical = std::find_if(list.begin(), list.end(),
        [](const MonitorAlert& alert) { return alert.severityRaw == static_cast<int>(Severity::critical); });
    // Without a critical alert the selection is cleared, so an earlier choice does not end up in
    // the picture.
    alerts.setSelectedAlertID(critical == list.end() ? std::nullopt : std::optional<Uuid>(critical->id));
}

// Does nothing when no snapshot folder is set, so it can be called on an ordinary launch.
void run(AppServices& services)
{
    if (auto options = optionsFromEnvironment())
        run(services, std::move(*options));
}

void run(AppServices& services, Options options)
{
    // No pointer is kept, because the run belongs to the services. This returns before any picture
    // is taken; the work needs a running event loop.
    auto* snapshot = new Run(services, std::move(options));
    snapshot->start();
}

} // namespace Snapshotter
