#include "Store/ExportJobs.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <string>

ExportJobs::~ExportJobs()
{
    // A write under way at the end of the run (a quit that could not ask)
    // stops within one piece and removes its file; it borrows the names of
    // the store, so it ends before they do. Its result finds no one.
    cancelAll();
}

void ExportJobs::start(EventListPtr events, const UserResolver& users, Exporter::Format format,
    const QString& path, QObject* context, Finished finished)
{
    Job job;
    job.id = ++m_nextID;
    job.path = path;
    job.total = events ? static_cast<std::int64_t>(events->span().size()) : 0;
    job.progress = std::make_shared<Exporter::Progress>();
    job.started.start();
    m_running.push_back(job);
    emit changed();

    const std::string target = QFile::encodeName(path).toStdString();
    const UserResolver* names = &users;
    QPointer<QObject> answer(context);
    const bool answered = context != nullptr;
    const std::uint64_t id = job.id;
    const std::int64_t count = job.total;
    const auto done = [this, id, answer, answered, finished, path, count](
                          const std::optional<QString>& error, bool complete) {
        ended(id);
        if (complete)
            emit written(path, count, Contents::events);
        if (finished && (!answered || answer))
            finished(error);
    };
    // Runs on a worker; reads only the list it holds and the progress it shares.
    m_jobs.run(
        [events, format, target, names, progress = job.progress]() -> std::optional<std::string> {
            if (!events)
                return std::nullopt;
            return Exporter::exportEvents(events->span(), format, target, *names, progress.get());
        },
        [done](const std::optional<std::string>& error) {
            // A cancel is no failure: nothing to say.
            if (!error)
                done(std::nullopt, true);
            else if (*error == Exporter::kCancelled)
                done(std::nullopt, false);
            else
                done(QString::fromStdString(*error), false);
        },
        [done](const JobFailure& failure) {
            done(failure.sentence(QStringLiteral("write the export")), false);
        });
}

void ExportJobs::announceWritten(const QString& path, std::int64_t count, Contents contents)
{
    emit written(path, count, contents);
}

std::vector<ExportJobs::Running> ExportJobs::running() const
{
    std::vector<Running> list;
    for (const Job& job : m_running)
        list.push_back({job.path, job.progress->written.load(std::memory_order_relaxed), job.total,
            std::chrono::milliseconds(job.started.elapsed())});
    return list;
}

void ExportJobs::cancelAll()
{
    for (const Job& job : m_running)
        job.progress->cancel.store(true, std::memory_order_relaxed);
}

void ExportJobs::ended(std::uint64_t id)
{
    const auto found
        = std::find_if(m_running.begin(), m_running.end(), [id](const Job& job) { return job.id == id; });
    if (found == m_running.end())
        return;
    m_running.erase(found);
    emit changed();
}
