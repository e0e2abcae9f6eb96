// The store's loading operations, one at a time in the order asked, and the
// publishing of what they produce: the captures, the analysis over them,
// and what a failure drops again.
#include "Store/EventStore.h"

#include "ES/UserResolver.h"
#include "Items/ItemText.h"
#include "Sample/SampleIncident.h"
#include "Store/CaptureLoader.h"
#include "Store/LocalPath.h"

#include <QFileInfo>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <set>
#include <utility>

namespace {

const QString kSampleName = QStringLiteral("Sample incident.json");

// A capture's name as the store's messages (lastError, the loading message)
// show it: a file name is chosen by whoever made the file, so its hidden
// characters are escaped like capture text ("cap\u202Enosj.exe" must not
// read as "capexe.json"), on one line.
QString shownName(const QString& name)
{
    return ItemText::line(name);
}

std::set<SourceID> keysOf(const StoreCaptures& captures)
{
    std::set<SourceID> keys;
    for (const auto& [id, capture] : captures)
        keys.insert(id);
    return keys;
}

} // namespace

struct EventStore::OpenJob {
    QStringList paths;
    CaptureSource::Kind kind = CaptureSource::Kind::file;
    qsizetype next = 0;
    bool ingested = false; // a capture of this open is in the store
};

QString EventStore::failureMessage(const QString& name, const JobFailure& failure) const
{
    if (!failure.outOfMemory)
        return failure.sentence(QStringLiteral("analyse ") + name);
    QString message = ItemText::fromUtf8(notEnoughMemoryMessage(name.toStdString(), 0, m_readLimit));
    if (!message.isEmpty())
        message[0] = message[0].toUpper();
    return message;
}

// ---- Operation queue ----

void EventStore::enqueue(Step start)
{
    m_pending.push_back(std::move(start));
    if (!m_operationRunning)
        startNext();
}

void EventStore::finishOperation()
{
    m_operationRunning = false;
    if (std::exchange(m_open, std::nullopt))
        emit canCancelChanged();
    if (m_pending.empty())
        emit idle();
    else
        startNext();
}

void EventStore::startNext()
{
    Step next = std::move(m_pending.front());
    m_pending.pop_front();
    m_operationRunning = true;
    m_operationErrors.clear();
    next();
}

// ---- Loading ----

void EventStore::open(const QStringList& paths, CaptureSource::Kind kind)
{
    if (paths.isEmpty())
        return;
    auto job = std::make_shared<OpenJob>();
    job->paths = paths;
    job->kind = kind;
    enqueue([this, job] {
        m_open = CancelToken();
        emit canCancelChanged();
        setIsLoading(true);
        readNext(job);
    });
}

void EventStore::cancelLoading()
{
    if (!canCancel())
        return;
    m_open->cancel(); // the read under way stops; later operations are not affected
    emit canCancelChanged();
}

void EventStore::readNext(std::shared_ptr<OpenJob> job)
{
    const bool cancelled = m_open && m_open->isCancelled();
    if (job->next >= job->paths.size() || cancelled) {
        if (cancelled && !job->ingested) {
            // Nothing changed: no rebuild to wait for.
            setIsLoading(false);
            finishOperation();
            return;
        }
        rebuild([this] {
            setIsLoading(false);
            finishOperation();
        });
        return;
    }
    const QString path = job->paths[job->next++];
    const QString name = CaptureLoader::displayName(path);
    setLoadingMessage(QStringLiteral("Reading ") + shownName(name) + QStringLiteral("\u2026"));
    m_jobs.run([file = LocalPath::toBytes(path).toStdString(), limit = m_readLimit,
                   token = *m_open] { return CaptureLoader::read(file, limit, token.flag()); },
        [this, job, path, name](std::shared_ptr<CaptureLoader::Read> read) {
            if (!read->bytes) {
                if (!read->error.cancelled) // a cancelled read ends the open
                    reportError(QStringLiteral("Couldn't read ") + shownName(name) + QStringLiteral(": ")
                        + ItemText::fromUtf8(read->error.reason));
                readNext(job);
                return;
            }
            job->ingested = true;
            ingest(
                std::move(*read->bytes), name, QFileInfo(path).absoluteFilePath(), job->kind,
                [this, job] { readNext(job); }, std::move(read->opened));
        },
        [this, job, name](const JobFailure& failure) {
            reportError(failureMessage(shownName(name), failure));
            readNext(job);
        });
}

void EventStore::openSample()
{
    enqueue([this] {
        setIsLoading(true);
        setLoadingMessage(QStringLiteral("Generating sample incident\u2026"));
        m_jobs.run([] { return std::make_shared<std::string>(SampleIncident::generate()); },
            [this](std::shared_ptr<std::string> capture) {
                for (const SampleIncident::Account& account : SampleIncident::kAccounts)
                    m_users.setUserName(account.uid, std::string(account.name));
                ingest(SharedBytes(std::move(*capture)), kSampleName, std::nullopt,
                    CaptureSource::Kind::sample, [this] {
                        rebuild([this] {
                            setIsLoading(false);
                            finishOperation();
                        });
                    });
            },
            [this](const JobFailure& failure) {
                reportError(failureMessage(kSampleName, failure));
                setIsLoading(false);
                finishOperation();
            });
    });
}

void EventStore::importLive(std::span<const ESEvent* const> events)
{
    if (events.empty())
        return;
    // Sharing the raw bytes keeps them alive until the import runs, without copying.
    std::vector<SharedBytes> raws;
    raws.reserve(events.size());
    for (const ESEvent* event : events)
        raws.push_back(event->raw);
    enqueue([this, raws = std::move(raws)] {
        std::size_t size = 0;
        for (const SharedBytes& raw : raws)
            size += raw.size() + 1;
        std::string buffer;
        buffer.reserve(size);
        for (const SharedBytes& raw : raws) {
            buffer += raw.view();
            buffer += '\n';
        }
        const QLocale locale;
        const QString name = QStringLiteral("Live capture ")
            + locale.toString(QTime::currentTime(), ItemText::hourMinutePattern(locale));
        ingest(SharedBytes(std::move(buffer)), name, std::nullopt, CaptureSource::Kind::live,
            [this] { rebuild([this] { finishOperation(); }); });
    });
}

void EventStore::ingest(SharedBytes data, QString name, std::optional<QString> path, CaptureSource::Kind kind,
    Step then, std::optional<FileStamp> opened)
{
    const SourceID id = m_nextSourceID;
    const EventID firstID = m_nextEventID;
    const auto bytes = static_cast<std::int64_t>(data.size());
    setLoadingMessage(QStringLiteral("Decoding ") + shownName(name) + QStringLiteral(" (")
        + ItemText::fileSize(bytes) + QStringLiteral(")\u2026"));
    m_jobs.run([data = std::move(data), id, firstID,
                   &users = m_users] { return CaptureLoader::parse(data, id, firstID, users); },
        [this, name, path = std::move(path), kind, then, opened = std::move(opened)](
            std::shared_ptr<CaptureLoader::Parsed> parsed) {
            m_nextSourceID = SourceID{raw(m_nextSourceID) + 1};
            // Every framed object used up one id, whether or not it became an event.
            m_nextEventID = m_nextEventID + (parsed->objectCount + 1);
            m_rawBySource[parsed->source.id] = StoreCapture{parsed->events, parsed->sortedRun};

            CaptureSource source = std::move(parsed->source);
            source.name = name.toStdString();
            if (path)
                source.path = path->toStdString();
            source.kind = kind;
            source.opened = opened;
            m_sources.push_back(std::move(source));
            emit sourcesChanged();

            if (m_sources.back().eventCount == 0)
                reportError(CaptureLoader::noEventsMessage(shownName(name), m_sources.back().issues));
            then();
        },
        [this, name, then](const JobFailure& failure) {
            // Nothing of the capture is kept: the store goes on with what it had.
            reportError(failureMessage(shownName(name), failure));
            then();
        });
}

void EventStore::rebuild(Step then)
{
    setIsLoading(true);
    std::int64_t total = 0;
    for (const auto& [id, capture] : m_rawBySource)
        total += static_cast<std::int64_t>(capture.events->size());
    setLoadingMessage(QStringLiteral("Analysing ") + QLocale().toString(static_cast<qlonglong>(total))
        + QStringLiteral(" events\u2026"));
    m_jobs.run([previous = m_analysis, captures = m_rawBySource,
                   &users = m_users] { return CaptureLoader::rebuild(previous, captures, users); },
        [this, analysed = keysOf(m_rawBySource), then](std::shared_ptr<CaptureLoader::Rebuilt> rebuilt) {
            m_analysedSources = analysed;
            // Operations run one at a time, so the published keys are still
            // those the worker compared with; should they not be, they are
            // compared here.
            const bool keysChange = rebuilt->comparedWith == m_analysis->processIDByKey
                ? rebuilt->keysChange
                : *rebuilt->analysis->processIDByKey != *m_analysis->processIDByKey;
            publishAnalysis(std::move(rebuilt->analysis), keysChange);
            setIsLoading(false);
            scheduleFilter(true);
            then();
        },
        [this, then](const JobFailure& failure) {
            dropUnanalysedCaptures(failure);
            setIsLoading(false);
            then();
        });
}

void EventStore::publishAnalysis(std::shared_ptr<const StoreAnalysis> analysis, bool keysChange)
{
    // Node equality compares ids only, so a rebuilt tree is announced unless
    // it stays empty: its counters may have changed under the same ids.
    const bool processesChange = !(analysis->processes.empty() && m_analysis->processes.empty());
    destroyInBackground(std::exchange(m_analysis, std::move(analysis)));
    emit eventsChanged();
    if (processesChange)
        emit processesChanged();
    if (keysChange)
        emit processIDByKeyChanged();
    emit findingsChanged();
    emit statsChanged();
}

void EventStore::remove(SourceID source)
{
    enqueue([this, source] {
        const bool hadSample = std::any_of(m_sources.begin(), m_sources.end(),
            [](const CaptureSource& s) { return s.kind == CaptureSource::Kind::sample; });
        std::erase_if(m_sources, [source](const CaptureSource& s) { return s.id == source; });
        m_rawBySource.erase(source);
        emit sourcesChanged();
        if (hadSample)
            forgetSampleNamesIfGone();
        rebuild([this] { finishOperation(); });
    });
}

void EventStore::closeAll()
{
    enqueue([this] {
        runCloseAll();
        finishOperation();
    });
}

void EventStore::runCloseAll()
{
    // A filter run over the old events must not publish them after the store is empty.
    m_filterRunner.cancel();
    const bool hadSample = std::any_of(m_sources.begin(), m_sources.end(),
        [](const CaptureSource& s) { return s.kind == CaptureSource::Kind::sample; });

    m_sources.clear();
    emit sourcesChanged();
    destroyInBackground(std::exchange(m_rawBySource, {}));
    m_analysedSources.clear();
    std::shared_ptr<const StoreAnalysis> empty = emptyStoreAnalysis();
    const bool processesChange = !m_analysis->processes.empty();
    const bool keysChange = !m_analysis->processIDByKey->empty();
    destroyInBackground(std::exchange(m_analysis, std::move(empty)));
    emit eventsChanged();
    if (processesChange)
        emit processesChanged();
    emit findingsChanged();
    publishFiltered(emptyStoreAnalysis()->events);
    if (keysChange)
        emit processIDByKeyChanged();
    emit statsChanged();
    if (hadSample)
        forgetSampleNamesIfGone();

    if (m_filter != EventFilter{})
        setFilter(EventFilter{}); // schedules a refilter, which publishes the empty list again
    else
        setIsFiltering(false); // the cancelled run would never have cleared it
    setSelectedEventID(std::nullopt);
}

void EventStore::dropUnanalysedCaptures(const JobFailure& failure)
{
    QStringList names;
    bool droppedSample = false;
    std::erase_if(m_sources, [&](const CaptureSource& source) {
        if (m_analysedSources.contains(source.id))
            return false;
        names.append(ItemText::line(source.name));
        droppedSample = droppedSample || source.kind == CaptureSource::Kind::sample;
        return true;
    });
    for (auto capture = m_rawBySource.begin(); capture != m_rawBySource.end();) {
        if (m_analysedSources.contains(capture->first)) {
            ++capture;
            continue;
        }
        destroyInBackground(std::move(capture->second));
        capture = m_rawBySource.erase(capture);
    }
    if (!names.isEmpty())
        emit sourcesChanged();
    if (droppedSample)
        forgetSampleNamesIfGone();
    reportError(failureMessage(
        names.isEmpty() ? QStringLiteral("the captures") : names.join(QStringLiteral(", ")), failure));
}

void EventStore::forgetSampleNamesIfGone()
{
    const bool sampleLeft = std::any_of(m_sources.begin(), m_sources.end(),
        [](const CaptureSource& s) { return s.kind == CaptureSource::Kind::sample; });
    if (sampleLeft)
        return;
    // A capture opened later must show its own machine's names for these uids.
    for (const SampleIncident::Account& account : SampleIncident::kAccounts)
        m_users.forgetUserName(account.uid);
}
