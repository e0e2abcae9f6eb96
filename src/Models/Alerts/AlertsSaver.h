#pragma once

#include "Alerts/MonitorAlert.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Writes the alerts file off the GUI thread, on the job pool, one write at
// a time, in the order asked; a write still waiting is replaced by a newer one, since only
// the latest list matters. Results come back on the owner's thread through
// `finished`. An old file marked by `keepOldFileFirst` is set aside before
// the first write that follows, and no write replaces it while that fails.
class AlertsSaver : public QObject {
    Q_OBJECT
public:
    explicit AlertsSaver(std::string path, QObject* parent = nullptr);
    ~AlertsSaver() override; // waits for the write in progress

    void save(std::vector<MonitorAlert> alerts);
    void keepOldFileFirst();
    // Blocks until every write asked for so far has finished (shutdown, tests).
    void waitForIdle();

    const std::string& path() const { return m_path; }

signals:
    // `error` set: the write failed (the file is unchanged). `setAsidePath`
    // set: the old file was moved there before this write.
    void finished(const std::optional<QString>& error, const std::optional<QString>& setAsidePath);

private:
    struct Queue;
    void drain();

    std::string m_path;
    std::shared_ptr<Queue> m_queue;
    QFuture<void> m_running; // the one drain that may run, the latest started
};
