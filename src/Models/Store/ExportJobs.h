#pragma once

#include "Export/Exporter.h"
#include "Model/EventList.h"
#include "Support/JobList.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class UserResolver;

// The event exports under way. Each writes on the job pool, counts what it
// has written and can be cancelled, which removes its unfinished file; the
// window shows them and the quit finishes or cancels them, so no export is
// ever cut off half-written. GUI thread.
class ExportJobs : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ExportJobs() override;

    struct Running {
        QString path;
        std::int64_t written = 0;
        std::int64_t total = 0;
        std::chrono::milliseconds elapsed{0};
    };

    // The error text of a failed export; nothing when it was written or cancelled.
    using Finished = std::function<void(const std::optional<QString>& error)>;

    // Writes `events` (held until the write ends) to `path`; names from
    // `users`, which outlives the write. `finished` is called on the GUI
    // thread unless `context` is gone by then; the file is written either way.
    void start(EventListPtr events, const UserResolver& users, Exporter::Format format, const QString& path,
        QObject* context, Finished finished);

    // What a written export holds, for the window's word that it is done.
    enum class Contents { events, findings };
    // Says that an export written elsewhere (the findings report, written
    // on the GUI thread) is complete: `written` follows.
    void announceWritten(const QString& path, std::int64_t count, Contents contents);

    bool busy() const { return !m_running.empty(); }
    // In the order they started.
    std::vector<Running> running() const;
    // Asks every export to stop; each ends within one piece of its text and
    // removes its file.
    void cancelAll();

signals:
    // An export started or ended.
    void changed();
    // An export is complete at `path` with `count` events or findings;
    // never for a failed or cancelled one.
    void written(const QString& path, qint64 count, ExportJobs::Contents contents);

private:
    struct Job {
        std::uint64_t id = 0;
        QString path;
        std::int64_t total = 0;
        std::shared_ptr<Exporter::Progress> progress;
        QElapsedTimer started;
    };
    void ended(std::uint64_t id);

    std::vector<Job> m_running;
    std::uint64_t m_nextID = 0;
    JobList m_jobs{this}; // waited for by the destructor
};
