#pragma once

#include "Live/LiveReader.h"
#include "Model/ESEvent.h"
#include "Model/Ids.h"
#include "Support/JobFailure.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// One capture's reader: a thread of its own running LiveReader over the
// FIFO, which it owns from its start and closes when it ends. What it reads
// reaches the GUI thread in queued hand-offs, each naming the channel of the
// reader that posted it, so the owner can tell an older reader's batch from
// the newest one's. Stopping never waits for the thread; joining it does.
// Created, stopped and destroyed on the GUI thread.
class LiveReaderThread {
public:
    // Shared by the GUI thread and the reader thread; every hand-off holds
    // it alive until it has run.
    struct Channel;

    // Called on the GUI thread, from its event loop, while `context` lives.
    struct Sink {
        QPointer<QObject> context;
        // A batch of kept events; the reader reads on once it has returned.
        std::function<void(
            const Channel& from, std::vector<ESEvent> events, std::int64_t bytes, EventID next)>
            batch;
        // What could not be read since the last such hand-off.
        std::function<void(const Channel& from, LiveReader::Unreadable added)> unreadable;
        // The reader itself failed (out of memory) and stops. Posted before
        // it closes the FIFO, so it arrives before the end of the helper
        // that the close brings about.
        std::function<void(const Channel& from, const JobFailure& failure)> failed;
        // The thread has ended and can be joined without waiting.
        std::function<void()> finished;
    };

    // Starts reading `fd`, whose ownership passes to the thread; closes it
    // and throws when the thread cannot start.
    LiveReaderThread(int fd, const LiveReader::Config& config, Sink sink);
    // Asks the thread to stop and joins it: it ends within one pass.
    ~LiveReaderThread();
    LiveReaderThread(const LiveReaderThread&) = delete;
    LiveReaderThread& operator=(const LiveReaderThread&) = delete;

    // This reader's channel, as its hand-offs name it.
    const Channel* channel() const { return m_channel.get(); }
    // Never waits: a reader blocked on a hand-off or in poll is woken.
    void requestStop();
    bool finished() const;

private:
    std::shared_ptr<Channel> m_channel;
    std::thread m_thread;
};
