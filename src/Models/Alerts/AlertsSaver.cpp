#include "Alerts/AlertsSaver.h"

#include "Support/JobPool.h"

#include <chrono>
#include <mutex>

struct AlertsSaver::Queue {
    std::mutex mutex;
    std::optional<std::vector<MonitorAlert>> next;
    bool running = false;
    bool setAsideOutstanding = false;
};

AlertsSaver::AlertsSaver(std::string path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_queue(std::make_shared<Queue>())
{ }

AlertsSaver::~AlertsSaver()
{
    waitForIdle();
}

void AlertsSaver::keepOldFileFirst()
{
    const std::lock_guard lock(m_queue->mutex);
    m_queue->setAsideOutstanding = true;
}

void AlertsSaver::save(std::vector<MonitorAlert> alerts)
{
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->next = std::move(alerts);
        if (m_queue->running)
            return; // the running drain picks it up
        m_queue->running = true;
    }
    // One drain at a time (`running`), so the writes keep their order
    // whichever pool thread runs it.
    m_running = JobPool::run([this] { drain(); });
}

void AlertsSaver::drain()
{
    // Runs on a pool thread; touches only the queue and the file.
    for (;;) {
        std::vector<MonitorAlert> alerts;
        bool setAside = false;
        {
            const std::lock_guard lock(m_queue->mutex);
            if (!m_queue->next) {
                m_queue->running = false;
                return;
            }
            alerts = std::move(*m_queue->next);
            m_queue->next.reset();
            setAside = m_queue->setAsideOutstanding;
        }
        std::optional<QString> error;
        std::optional<QString> movedTo;
        try {
            if (setAside) {
                std::string why;
                const auto target = AlertsFile::setAside(m_path, std::chrono::system_clock::now(), &why);
                if (target || why.empty()) { // moved, or nothing left to keep
                    const std::lock_guard lock(m_queue->mutex);
                    m_queue->setAsideOutstanding = false;
                }
                if (target)
                    movedTo = QString::fromStdString(*target);
                if (!why.empty())
                    error = QString::fromStdString(why);
            }
            if (!error) {
                if (auto failure = AlertsFile::write(m_path, alerts))
                    error = QString::fromStdString(*failure);
            }
        } catch (const std::exception& e) {
            // Nothing may escape the worker; report it like any failed write.
            error = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            this, [this, error, movedTo] { emit finished(error, movedTo); }, Qt::QueuedConnection);
    }
}

void AlertsSaver::waitForIdle()
{
    m_running.waitForFinished();
}
