#pragma once

#include "Alerts/MonitorAlert.h"
#include "Support/JobList.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes the alerts file off the GUI thread, on the job pool, one write at
// a time, in the order asked; a write still waiting for its turn is
// replaced by a newer one, since only the latest list matters. Each write's
// end comes back on the owner's thread through `finished`. An old file
// marked by `keepOldFileFirst` is set aside before the first write that
// follows, and no write replaces it while that fails. GUI thread.
class AlertsSaver : public QObject {
    Q_OBJECT
public:
    explicit AlertsSaver(std::string path, QObject* parent = nullptr);
    ~AlertsSaver() override; // finishes the writes asked for, without telling

    void save(std::vector<MonitorAlert> alerts);
    void keepOldFileFirst();
    // Blocks until every write asked for so far has finished and told of
    // its end (shutdown, tests).
    void waitForIdle();

    const std::string& path() const { return m_path; }

signals:
    // `error` set: the write failed (the file is unchanged). `setAsidePath`
    // set: the old file was moved there before this write.
    void finished(const std::optional<QString>& error, const std::optional<QString>& setAsidePath);

private:
    struct Written {
        std::optional<QString> error;
        std::optional<QString> movedTo;
        bool oldFileSettled = false; // moved, or nothing left to keep
    };
    void writeNext();
    void written(const Written& written);

    std::string m_path;
    std::optional<std::vector<MonitorAlert>> m_next; // waiting for its turn
    bool m_writing = false;
    std::uint64_t m_writesStarted = 0;
    bool m_setAsideOutstanding = false;
    JobList m_jobs{this}; // declared last: its jobs read nothing of this object
};
