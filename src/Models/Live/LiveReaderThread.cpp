#include "Live/LiveReaderThread.h"

#include "ES/UserResolver.h"
#include "Support/ThreadStart.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

// Never a raw pointer to the owner. The eventfd belongs to the channel and is
// closed with it, when the last of the two threads lets go, so neither can
// see its number reused.
struct LiveReaderThread::Channel {
    explicit Channel(Sink sink)
        : sink(std::move(sink))
    { }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    ~Channel()
    {
        if (wakeFD >= 0)
            ::close(wakeFD);
    }

    void requestStop()
    {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        delivered.notify_all();
        if (wakeFD >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(wakeFD, &one, sizeof one);
        }
    }

    const Sink sink; // its functions run on the GUI thread only
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    int wakeFD = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::mutex mutex;
    std::condition_variable delivered;
    bool done = false;
    // What the reader could not read and the GUI thread has not taken yet;
    // one hand-off is queued at a time, however fast garbage arrives.
    std::atomic<std::int64_t> unreadableObjects{0};
    std::atomic<std::int64_t> unreadableBytes{0};
    std::atomic<std::int64_t> unreadableForMemory{0};
    std::atomic<bool> unreadablePosted{false};
};

namespace {

// The reader thread's body: reads until told to stop or the FIFO ends.
void readLoop(const std::shared_ptr<LiveReaderThread::Channel>& channel, int fd, LiveReader::Config config)
{
    // Counted on this thread, taken by the GUI thread in one queued hand-off
    // at a time: a stream of garbage floods neither.
    const auto unreadable = [&](LiveReader::Unreadable added) {
        channel->unreadableObjects += added.objects;
        channel->unreadableBytes += added.bytes;
        channel->unreadableForMemory += added.outOfMemory;
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr || channel->stop.load() || channel->unreadablePosted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            app,
            [channel] {
                channel->unreadablePosted = false;
                const LiveReader::Unreadable taken{channel->unreadableObjects.exchange(0),
                    channel->unreadableBytes.exchange(0), channel->unreadableForMemory.exchange(0)};
                if (channel->sink.context)
                    channel->sink.unreadable(*channel, taken);
            },
            Qt::QueuedConnection);
    };
    try {
        // Made inside: a reader that finds no memory to start ends the
        // capture with its reason, as one that runs out while reading.
        LiveReader reader(
            config, UserResolver::shared(),
            [&](std::vector<ESEvent> events, std::int64_t bytes, EventID next) {
                QCoreApplication* app = QCoreApplication::instance();
                if (app == nullptr || channel->stop.load())
                    return;
                {
                    std::lock_guard lock(channel->mutex);
                    channel->done = false;
                }
                auto batch = std::make_shared<std::vector<ESEvent>>(std::move(events));
                // Queued, not blocking: a stop on the GUI thread never waits for
                // this thread, and this thread stops waiting once told to stop.
                QMetaObject::invokeMethod(
                    app,
                    [channel, batch, bytes, next] {
                        if (channel->sink.context)
                            channel->sink.batch(*channel, std::move(*batch), bytes, next);
                        {
                            std::lock_guard lock(channel->mutex);
                            channel->done = true;
                        }
                        channel->delivered.notify_all();
                    },
                    Qt::QueuedConnection);
                std::unique_lock lock(channel->mutex);
                channel->delivered.wait(lock, [&] { return channel->done || channel->stop.load(); });
            },
            unreadable);
        reader.run(fd, channel->stop, channel->wakeFD);
    } catch (...) {
        // Out of memory is the only way here. The owner hears it as the
        // reason the capture ended, before the close below ends the helper.
        const JobFailure failure = JobFailure::ofCurrentException();
        if (QCoreApplication* app = QCoreApplication::instance()) {
            try {
                QMetaObject::invokeMethod(
                    app,
                    [channel, failure] {
                        if (channel->sink.context && channel->sink.failed)
                            channel->sink.failed(*channel, failure);
                    },
                    Qt::QueuedConnection);
            } catch (...) {
                // Not even the post fits: the owner sees the helper end.
            }
        }
    }
    ::close(fd);
    channel->finished = true;
    // The owner joins this thread and so lets go of the channel and its
    // eventfd; an owner already gone has joined it itself.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [channel] {
                if (channel->sink.context && channel->sink.finished)
                    channel->sink.finished();
            },
            Qt::QueuedConnection);
    }
}

} // namespace

LiveReaderThread::LiveReaderThread(int fd, const LiveReader::Config& config, Sink sink)
{
    // A reader that cannot start (no memory, no thread left) leaves the FIFO
    // with no owner: it is closed here, and the caller names the failure.
    try {
        m_channel = std::make_shared<Channel>(std::move(sink));
        m_thread = ThreadStart::start([channel = m_channel, fd, config] {
            // The last edge of the thread: nothing may leave its body.
            try {
                readLoop(channel, fd, config);
            } catch (...) {
                channel->finished = true;
            }
        });
    } catch (...) {
        ::close(fd);
        throw;
    }
}

LiveReaderThread::~LiveReaderThread()
{
    requestStop();
    if (m_thread.joinable())
        m_thread.join();
}

void LiveReaderThread::requestStop()
{
    m_channel->requestStop();
}

bool LiveReaderThread::finished() const
{
    return m_channel->finished.load();
}
