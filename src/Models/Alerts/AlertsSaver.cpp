#include "Alerts/AlertsSaver.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <cstdint>
#include <utility>

AlertsSaver::AlertsSaver(std::string path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
{ }

AlertsSaver::~AlertsSaver()
{
    // The latest list still reaches the file; no one is left to tell.
    blockSignals(true);
    waitForIdle();
}

void AlertsSaver::keepOldFileFirst()
{
    m_setAsideOutstanding = true;
}

void AlertsSaver::save(std::vector<MonitorAlert> alerts)
{
    m_next = std::move(alerts);
    if (!m_writing)
        writeNext();
}

void AlertsSaver::writeNext()
{
    if (!m_next)
        return;
    // Runs on a worker; reads only the path and the list it copied.
    m_jobs.run(
        [path = m_path, alerts = std::move(*std::exchange(m_next, std::nullopt)),
            setAside = m_setAsideOutstanding] {
            Written result;
            if (setAside) {
                std::string why;
                const auto target = AlertsFile::setAside(path, std::chrono::system_clock::now(), &why);
                result.oldFileSettled = target || why.empty();
                if (target)
                    result.movedTo = QString::fromStdString(*target);
                if (!why.empty())
                    result.error = QString::fromStdString(why);
            }
            if (!result.error) {
                if (auto failure = AlertsFile::write(path, alerts))
                    result.error = QString::fromStdString(*failure);
            }
            return result;
        },
        [this](const Written& result) { written(result); },
        [this](const JobFailure& failure) {
            written({failure.reason(), std::nullopt, false});
        });
    // Only once the write is under way: a start that throws (its caller says
    // why) leaves the saver free for the next list.
    m_writing = true;
    ++m_writesStarted;
}

void AlertsSaver::written(const Written& result)
{
    m_writing = false;
    if (result.oldFileSettled)
        m_setAsideOutstanding = false;
    emit finished(result.error, result.movedTo);
    writeNext(); // the newest list asked for meanwhile, if any
}

void AlertsSaver::waitForIdle()
{
    while (m_writing) {
        m_jobs.waitForAll();
        // The write's end was posted before its job ended: taking it here
        // starts the next write, if one is waiting.
        const std::uint64_t started = m_writesStarted;
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (m_writing && m_writesStarted == started)
            m_writing = false; // its end was lost (no memory left to post it)
    }
}
