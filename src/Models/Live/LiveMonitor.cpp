#include "Live/LiveMonitor.h"

#include "Analysis/Detections.h"
#include "ES/ESCatalog.h"
#include "ES/UserResolver.h"
#include "Live/ESLoggerHelper.h"
#include "Live/ESSystemStatus.h"
#include "Live/LiveReader.h"
#include "Platform/CaptureFolder.h"
#include "Support/Guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSettingsKey = QStringLiteral("live.events");

const QString kFullDiskAccessText
    = QStringLiteral("eslogger was refused: Quessabrin needs Full Disk Access. Grant it in System Settings "
                     "\u203A Privacy & Security "
                     "\u203A Full Disk Access (see ES Setup), then start again.");

QString errnoText(int error)
{
    return QString::fromUtf8(std::strerror(error));
}

QString fromLocalPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// A signed 32-bit decimal with an optional sign and nothing else.
std::optional<std::int32_t> strictInt32(const QString& text)
{
    qsizetype digitsFrom = (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) ? 1 : 0;
    if (text.size() <= digitsFrom)
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

const QString kStarting = QStringLiteral("start capture");

} // namespace

// Every step of the GUI thread's own (a timer, a reader's hand-off, the
// answer of a job or of the prompt) runs guarded: what it throws ends the
// capture in the failed state, saying what could not be done, and the window
// goes on with the buffer it had.
template <class Work> void LiveMonitor::step(const QString& doing, Work&& work)
{
    Guard::run(std::forward<Work>(work), [&](const JobFailure& failure) { fail(failure.sentence(doing)); });
}

void LiveMonitor::fail(const QString& message)
{
    const bool wasRunning = m_state.kind == State::Kind::running;
    cleanup();
    // A step that fails after ending the capture keeps the reason it gave.
    if (m_state.kind == State::Kind::failed)
        return;
    setState(State::failed(message));
    // A capture that ends by itself is an unexpected stop, whatever ended it:
    // background monitoring never ends unseen.
    if (wasRunning)
        emit unexpectedStop(message);
}

LiveMonitor::Environment LiveMonitor::defaultEnvironment()
{
    Environment environment;
    environment.esloggerPath = QString::fromUtf8(ESLoggerHelper::kESLoggerPath);
    environment.helperExecutable = QCoreApplication::applicationFilePath();
    if (environment.helperExecutable.isEmpty() && !QCoreApplication::arguments().isEmpty())
        environment.helperExecutable = QCoreApplication::arguments().constFirst();
    environment.launcher = Privileged::defaultLauncher();
    environment.temporaryFolder = fromLocalPath(CaptureFolder::userTemporaryFolder());
    environment.ownPID = static_cast<std::int32_t>(::getpid());
    environment.analyse = [](std::span<const ESEvent* const> events) {
        return Detections::run(events, UserResolver::shared());
    };
    environment.now = [] { return std::chrono::steady_clock::now(); };
    return environment;
}

LiveMonitor::LiveMonitor(QSettings& settings, Environment environment, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_environment(std::move(environment))
    , m_events(std::make_shared<const LiveEvents>())
    , m_findings(std::make_shared<const std::vector<Finding>>())
{
    if (!m_environment.now)
        m_environment.now = [] { return std::chrono::steady_clock::now(); };
    for (const std::string_view name : presetEvents(ESPreset::essentials))
        m_selectedEvents.insert(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));

    // An INI file gives a one-element list back as a plain string.
    const QVariant saved = m_settings.value(kSettingsKey);
    QStringList names;
    if (saved.typeId() == QMetaType::QStringList || saved.typeId() == QMetaType::QVariantList)
        names = saved.toStringList();
    else if (saved.typeId() == QMetaType::QString && !saved.toString().isEmpty())
        names = {saved.toString()};
    if (!names.isEmpty())
        setSelectedEvents(QSet<QString>(names.cbegin(), names.cend()));

    m_analysisDelay.setSingleShot(true);
    m_analysisDelay.setInterval(m_environment.analysisDelay);
    connect(&m_analysisDelay, &QTimer::timeout, this, &LiveMonitor::runAnalysis);
}

LiveMonitor::~LiveMonitor()
{
    dropAnalysis(); // so that cleanup() reschedules nothing on the way out
    cleanup();
    // Every reader has been told to stop and none waits on this thread, so
    // these joins end within one pass of each.
    joinFinishedReaders(true);
}

void LiveMonitor::joinFinishedReaders(bool all)
{
    // Destroying a reader joins its thread.
    std::erase_if(m_stoppedReaders, [all](const auto& reader) { return all || reader->finished(); });
}

void LiveMonitor::setState(const State& state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void LiveMonitor::setSelectedEvents(const QSet<QString>& names)
{
    const bool changed = names != m_selectedEvents;
    m_selectedEvents = names;
    QStringList sorted(names.cbegin(), names.cend());
    sorted.sort();
    m_settings.setValue(kSettingsKey, sorted);
    if (changed)
        emit selectedEventsChanged();
}

void LiveMonitor::setBufferLimit(int limit)
{
    limit = std::max(limit, 0);
    if (limit == m_bufferLimit)
        return;
    m_bufferLimit = limit;
    emit bufferLimitChanged();
}

void LiveMonitor::setHideOwnActivity(bool hide)
{
    if (hide == m_hideOwnActivity)
        return;
    m_hideOwnActivity = hide;
}

void LiveMonitor::setPaused(bool paused)
{
    const bool changed
        = paused != m_paused || (paused ? m_pausedSnapshot != m_events : m_pausedSnapshot != nullptr);
    m_paused = paused;
    // Snapshots are immutable, so the frozen copy is the current one, shared.
    m_pausedSnapshot = paused ? m_events : nullptr;
    if (changed)
        emit pausedChanged();
}

void LiveMonitor::start()
{
    if (m_state.kind == State::Kind::starting || m_state.kind == State::Kind::running)
        return;
    setState(State::starting());
    step(kStarting, [this] {
        setUnreadable({});
        setAnalysisError(std::nullopt);
        restartAnalysis();
        m_start = CancelToken();
        const QString eslogger = m_environment.esloggerPath;
        const auto timeout = m_environment.listEventsTimeout;
        // The supported-type query waits for eslogger on a worker, not on the
        // GUI thread. Its answer comes from the event loop, never inside this call.
        m_supportedTypes.start(
            [eslogger, timeout] { return ESSystemStatus::supportedEventTypes(eslogger, timeout); },
            [this](const QStringList& supportedNames) {
                step(kStarting, [&] { continueStart(supportedNames); });
            });
    });
}

void LiveMonitor::continueStart(const QStringList& supportedNames)
{
    const QSet<QString> supported(supportedNames.cbegin(), supportedNames.cend());

    QStringList names;
    for (const QString& name : std::as_const(m_selectedEvents)) {
        if (ESLoggerHelper::isValidEventName(name.toStdString())
            && (supported.isEmpty() || supported.contains(name)))
            names.push_back(name);
    }
    names.sort();
    if (names.isEmpty()) {
        failStart(PrivilegedError::failed(QStringLiteral("Choose at least one event type to capture.")));
        return;
    }

    const auto folder = CaptureFolder::create(QFile::encodeName(m_environment.temporaryFolder).toStdString());
    if (folder.error == EEXIST) {
        failStart(
            QStringLiteral("Couldn't create a capture folder in %1.").arg(m_environment.temporaryFolder));
        return;
    }
    if (folder.error != 0) {
        failStart(QStringLiteral("Couldn't create the folder %1: %2")
                      .arg(fromLocalPath(folder.path), errnoText(folder.error)));
        return;
    }
    // Recorded at once, so that every failure below removes it.
    const QString dir = fromLocalPath(folder.path);
    m_fifoDir = dir;

    const QString fifo = dir + QLatin1Char('/') + QString::fromUtf8(ESLoggerHelper::kFIFOName.data());
    const QByteArray fifoPath = QFile::encodeName(fifo);
    if (::mkfifo(fifoPath.constData(), 0600) != 0) {
        const int error = errno;
        failStart(PrivilegedError::failed(QStringLiteral("mkfifo failed: ") + errnoText(error)));
        return;
    }
    // Read-write: the open does not block, the helper finds a reader at once,
    // and reads never see end of file while this descriptor is open.
    const int fd = ::open(fifoPath.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failStart(PrivilegedError::failed(QStringLiteral("cannot open FIFO")));
        return;
    }
    m_readerFD = fd;

    const QString command = Privileged::shellQuote(m_environment.helperExecutable) + QStringLiteral(" ")
        + QString::fromUtf8(ESLoggerHelper::kHelperFlag.data()) + QStringLiteral(" ")
        + Privileged::shellQuote(fifo) + QStringLiteral(" ") + QString::number(m_environment.ownPID)
        + QStringLiteral(" ") + names.join(QLatin1Char(',')) + QStringLiteral(" > /dev/null 2>&1 &");
    // The prompt runs on Qt's global pool: it waits for a person, not for the
    // job pool's workers.
    whenFinished(Privileged::run(command, Privileged::livePrompt(), m_environment.launcher), this,
        [this, abandoned = m_start](const PrivilegedResult& result) {
            if (abandoned.isCancelled())
                return;
            step(kStarting, [&] {
                if (!result.ok())
                    failStart(*result.error);
                else
                    pollHelperStatus(abandoned, 0);
            });
        });
}

void LiveMonitor::pollHelperStatus(const CancelToken& abandoned, int sleeps)
{
    QString text;
    QFile file(m_fifoDir + QLatin1Char('/') + QString::fromUtf8(ESLoggerHelper::kStatusFile.data()));
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll()).trimmed();
    if (!text.isEmpty()) {
        const QString pidPrefix = QStringLiteral("pid ");
        if (text.startsWith(pidPrefix)) {
            // 0 and 1 would make the watchdog probe the process group or init.
            if (const auto pid = strictInt32(text.mid(pidPrefix.size())); pid && *pid >= 2) {
                startRunning(*pid);
                return;
            }
        }
        const QString errorPrefix = QStringLiteral("error: ");
        failStart(
            PrivilegedError::failed(text.startsWith(errorPrefix) ? text.mid(errorPrefix.size()) : text));
        return;
    }
    QTimer::singleShot(m_environment.helperPollInterval, this, [this, abandoned, sleeps] {
        if (abandoned.isCancelled())
            return;
        step(kStarting, [&] {
            if (sleeps + 1 >= m_environment.helperPolls)
                failStart(PrivilegedError::failed(QStringLiteral("The eslogger helper did not start.")));
            else
                pollHelperStatus(abandoned, sleeps + 1);
        });
    });
}

void LiveMonitor::failStart(const PrivilegedError& error)
{
    cleanup();
    if (error.kind == PrivilegedError::Kind::cancelled)
        setState(State::idle());
    else
        setState(State::failed(explain(error.message)));
}

void LiveMonitor::failStart(const QString& message)
{
    fail(message);
}

void LiveMonitor::startRunning(std::int32_t helperPID)
{
    setState(State::running());
    m_startedAt = QDateTime::currentDateTimeUtc();
    emit startedAtChanged();
    startReader();
    startWatchdog(helperPID);
}

void LiveMonitor::startReader()
{
    // From here the reader owns the FIFO descriptor and closes it when it ends;
    // the GUI thread never touches it again.
    const int fd = std::exchange(m_readerFD, -1);
    if (fd < 0)
        return;
    LiveReaderThread::Sink sink;
    sink.context = this;
    sink.batch = [this](const LiveReaderThread::Channel& from, std::vector<ESEvent> events,
                     std::int64_t bytes, EventID next) { takeBatch(from, std::move(events), bytes, next); };
    sink.unreadable = [this](const LiveReaderThread::Channel& from, LiveReader::Unreadable added) {
        takeUnreadable(from, added);
    };
    sink.failed = [this](const LiveReaderThread::Channel& from, const JobFailure& failure) {
        readerFailed(from, failure);
    };
    sink.finished = [this] { joinFinishedReaders(false); };
    m_reader = std::make_unique<LiveReaderThread>(
        fd, LiveReader::Config{m_nextID, m_environment.ownPID, m_hideOwnActivity}, std::move(sink));
    m_newestReader = m_reader->channel();
}

void LiveMonitor::takeBatch(
    const LiveReaderThread::Channel& from, std::vector<ESEvent> events, std::int64_t bytes, EventID nextID)
{
    if (&from == m_newestReader)
        step(QStringLiteral("keep the live events"), [&] { ingest(std::move(events), bytes, nextID); });
}

void LiveMonitor::takeUnreadable(const LiveReaderThread::Channel& from, LiveReader::Unreadable added)
{
    if (&from == m_newestReader)
        step(QStringLiteral("keep the live events"), [&] {
            setUnreadable({m_unreadable.objects + added.objects, m_unreadable.bytes + added.bytes,
                m_unreadable.outOfMemory + added.outOfMemory});
        });
}

void LiveMonitor::readerFailed(const LiveReaderThread::Channel& from, const JobFailure& failure)
{
    if (&from != m_newestReader || !m_reader)
        return; // a reader already stopped: its capture has ended for another reason
    const QString doing = QStringLiteral("read the live capture");
    step(doing, [&] { fail(failure.sentence(doing)); });
}

void LiveMonitor::startWatchdog(std::int32_t helperPID)
{
    m_helper.emplace(helperPID);
    m_watchdog = new QTimer(this);
    m_watchdog->setObjectName(QStringLiteral("liveMonitor.watchdog"));
    m_watchdog->setInterval(m_environment.watchdogInterval);
    connect(m_watchdog, &QTimer::timeout, this,
        [this] { step(QStringLiteral("watch the eslogger helper"), [this] { watchdogTick(); }); });
    m_watchdog->start();
}

void LiveMonitor::watchdogTick()
{
    // The helper runs as root: the watch takes a refusal to signal it as alive.
    if (!m_helper || m_helper->alive())
        return;

    // Why, where there is the memory to read it: the stop itself is
    // reported either way, so background monitoring never ends unseen.
    QString message = QStringLiteral("eslogger stopped unexpectedly.");
    Guard::run(
        [&] {
            QFile file(m_fifoDir + QLatin1Char('/') + QString::fromUtf8(ESLoggerHelper::kExitFile.data()));
            if (!m_fifoDir.isEmpty() && file.open(QIODevice::ReadOnly))
                message = QStringLiteral("eslogger stopped unexpectedly: ")
                    + explain(QString::fromUtf8(file.readAll()).trimmed());
        },
        [](const JobFailure&) {});
    fail(message);
}

void LiveMonitor::stop()
{
    cleanup();
    setState(State::idle());
}

void LiveMonitor::cleanup()
{
    // Runs from stop, from a failure (also one for want of memory) and from
    // the destructor, so no part of it throws: what needs memory is tried,
    // and the rest of the release goes on without it.
    const auto ignore = [](const JobFailure&) {};
    m_start.cancel();
    m_supportedTypes.cancel();
    Guard::run([this] { restartAnalysis(); }, ignore);
    if (m_watchdog) {
        m_watchdog->stop();
        // Kept as a stopped child until the monitor goes, if need be.
        Guard::run([this] { m_watchdog->deleteLater(); }, ignore);
        m_watchdog = nullptr;
    }
    m_helper.reset();
    if (m_reader) {
        m_reader->requestStop();
        // Joined once it has finished; with no memory to keep it until then,
        // joined now (told to stop, it ends within one pass).
        try {
            m_stoppedReaders.push_back(std::move(m_reader));
        } catch (const std::bad_alloc&) {
            m_reader.reset();
        }
    }
    joinFinishedReaders(false);
    if (m_readerFD >= 0) {
        ::close(m_readerFD);
        m_readerFD = -1;
    }
    // Its removal stops the helper. A folder that could not be removed for
    // want of memory stays named, and the next clean-up tries again.
    if (!m_fifoDir.isEmpty()) {
        Guard::run(
            [this] {
                QDir(m_fifoDir).removeRecursively();
                m_fifoDir.clear();
            },
            ignore);
    }
}

void LiveMonitor::setCounters(std::int64_t total, std::int64_t bytes, double rate)
{
    if (total == m_totalReceived && bytes == m_bytesReceived && rate == m_ratePerSecond)
        return;
    m_totalReceived = total;
    m_bytesReceived = bytes;
    m_ratePerSecond = rate;
    emit countersChanged();
}

void LiveMonitor::setUnreadable(LiveReader::Unreadable unreadable)
{
    if (unreadable == m_unreadable)
        return;
    m_unreadable = unreadable;
    emit unreadableChanged();
}

void LiveMonitor::ingest(std::vector<ESEvent> events, std::int64_t bytes, EventID nextID)
{
    m_nextID = nextID;
    const auto count = static_cast<std::int64_t>(events.size());

    const auto now = m_environment.now();
    m_rateWindow.emplace_back(now, count);
    while (!m_rateWindow.empty() && now - m_rateWindow.front().first > m_environment.rateWindow)
        m_rateWindow.pop_front();
    std::int64_t inWindow = 0;
    for (const auto& entry : m_rateWindow)
        inWindow += entry.second;
    const double windowSeconds = std::chrono::duration<double>(m_environment.rateWindow).count();
    setCounters(
        m_totalReceived + count, m_bytesReceived + bytes, static_cast<double>(inWindow) / windowSeconds);

    // A new immutable snapshot: the old pointers past the cut, then the batch's.
    auto batch = std::make_shared<const std::vector<ESEvent>>(std::move(events));
    const LiveEvents& old = *m_events;
    const std::size_t limit = static_cast<std::size_t>(m_bufferLimit);
    const std::size_t total = old.list.size() + batch->size();
    const std::size_t drop = total > limit ? total - limit : 0;

    auto next = std::make_shared<LiveEvents>();
    next->list.reserve(total - drop);
    for (std::size_t i = std::min(drop, old.list.size()); i < old.list.size(); ++i)
        next->list.push_back(old.list[i]);
    const std::size_t batchFrom = drop > old.list.size() ? drop - old.list.size() : 0;
    for (std::size_t i = batchFrom; i < batch->size(); ++i)
        next->list.push_back(&(*batch)[i]);

    // Keep only the batches that still own a listed event. Events of one batch
    // are contiguous in the list, so the owner of the first kept event and
    // every later batch are the ones needed.
    if (!next->list.empty()) {
        const ESEvent* first = next->list.front();
        const std::less<const ESEvent*> before;
        bool keeping = false;
        for (const auto& owner : old.batches) {
            if (!keeping && !owner->empty() && !before(first, owner->data())
                && before(first, owner->data() + owner->size()))
                keeping = true;
            if (keeping)
                next->batches.push_back(owner);
        }
        if (batchFrom < batch->size())
            next->batches.push_back(batch);
    }
    m_events = std::move(next);
    emit eventsChanged();
    scheduleAnalysis();
}

void LiveMonitor::scheduleAnalysis()
{
    if (m_analysisDue)
        return;
    m_analysisDue = true;
    m_analysisDelay.start();
}

void LiveMonitor::runAnalysis()
{
    // What the start throws on this thread (no memory, no worker) is an
    // analysis that failed, like what the job throws on its worker.
    Guard::run(
        [this] {
            m_analysing = m_events;
            // Runs on a worker over the immutable snapshot; what it throws
            // comes back as a failure.
            m_analysis.start(
                [snapshot = m_analysing, analyse = m_environment.analyse]() -> FindingsPtr {
                    return std::make_shared<const std::vector<Finding>>(analyse(snapshot->span()));
                },
                // What this throws goes to the runner's sink, analysisFailed.
                [this, snapshot = m_analysing](
                    FindingsPtr findings) { analysisSucceeded(findings, snapshot); });
        },
        [this](const JobFailure& failure) { analysisFailed(failure); });
}

void LiveMonitor::analysisSucceeded(const FindingsPtr& findings, const LiveEventsPtr& analysed)
{
    m_analysing.reset();
    m_analysisDue = false;
    // Batches that arrived while it ran found it due and scheduled nothing.
    if (m_events != analysed)
        scheduleAnalysis();
    m_findings = findings;
    emit findingsChanged();
    setAnalysisError(std::nullopt);
    emit analysisFinished(findings, analysed);
}

void LiveMonitor::analysisFailed(const JobFailure& failure)
{
    // The findings stay those of the last analysis that succeeded.
    const bool newer = m_events != m_analysing;
    m_analysing.reset();
    m_analysisDue = false;
    if (newer)
        scheduleAnalysis();
    setAnalysisError(failure.sentence(QStringLiteral("analyse the live events")));
}

bool LiveMonitor::dropAnalysis()
{
    m_analysis.cancel();
    m_analysisDelay.stop();
    m_analysing.reset();
    return std::exchange(m_analysisDue, false);
}

void LiveMonitor::restartAnalysis()
{
    if (dropAnalysis())
        scheduleAnalysis();
}

void LiveMonitor::setAnalysisError(std::optional<QString> error)
{
    if (error == m_analysisError)
        return;
    m_analysisError = std::move(error);
    emit analysisErrorChanged();
}

void LiveMonitor::clear()
{
    dropAnalysis();
    m_events = std::make_shared<const LiveEvents>();
    m_findings = std::make_shared<const std::vector<Finding>>();
    if (m_paused)
        m_pausedSnapshot = m_events;
    emit eventsChanged();
    emit findingsChanged();
    if (m_paused)
        emit pausedChanged();
    if (m_totalReceived != 0 || m_bytesReceived != 0) {
        m_totalReceived = 0;
        m_bytesReceived = 0;
        emit countersChanged();
    }
    setUnreadable({});
    setAnalysisError(std::nullopt);
}

QString LiveMonitor::explain(const QString& text)
{
    if (text.contains(QStringLiteral("NOT_PERMITTED"))
        || text.contains(QStringLiteral("full disk access"), Qt::CaseInsensitive)
        || text.contains(QStringLiteral("TCC")))
        return kFullDiskAccessText;
    if (text.contains(QStringLiteral("TOO_MANY_CLIENTS")))
        return QStringLiteral(
            "Too many Endpoint Security clients are running. Quit another ES tool and try again.");
    if (text.contains(QStringLiteral("NOT_PRIVILEGED")))
        return QStringLiteral("eslogger must run as root.");
    if (text.contains(QStringLiteral("Unknown event")) || text.contains(QStringLiteral("unknown event"))
        || text.contains(QStringLiteral("Error: The value")))
        return QStringLiteral("eslogger rejected an event type that this macOS version doesn't support: ")
            + text;
    return text;
}
