#include "Live/LiveReader.h"

#include "ES/ESParser.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// Live events carry no capture source of their own.
constexpr SourceID kLiveSource{-1};

} // namespace

LiveReader::LiveReader(Config config, const UserResolver& users, Sink sink)
    : m_config(config)
    , m_users(users)
    , m_sink(std::move(sink))
    , m_next(config.firstID)
{ }

void LiveReader::feed(const char* data, std::size_t size)
{
    m_pending.append(data, size);
    // Every object ends with "}": without one in the new bytes nothing was
    // completed, and a large object arriving in many reads is not re-parsed
    // on each of them.
    if (std::memchr(data, '}', size) == nullptr) {
        if (m_pending.size() > kPendingLimit)
            m_pending.clear();
        return;
    }
    if (!m_texts || m_texts->size() > kInternedLimit)
        m_texts = std::make_unique<TextInterner>();
    ESParser::Result result
        = ESParser::parse(std::string_view(m_pending), kLiveSource, m_next, true, m_users, 0, m_texts.get());
    if (result.bytesConsumed > 0) {
        const auto consumed = std::min(static_cast<std::size_t>(result.bytesConsumed), m_pending.size());
        m_pending.erase(0, consumed);
    }
    if (m_pending.size() > kPendingLimit)
        m_pending.clear();
    // Every framed object used up its id, decodable or not.
    m_next = m_next + result.objectCount;

    std::vector<ESEvent>& events = result.events;
    if (m_config.hideOwnActivity) {
        const auto own = m_config.ownPID;
        events.erase(std::remove_if(events.begin(), events.end(),
                         [own](const ESEvent& event) { return event.process->pid == own; }),
            events.end());
    }
    if (!events.empty())
        m_sink(std::move(events), static_cast<std::int64_t>(size), m_next);
}

void LiveReader::run(int fd, const std::atomic<bool>& stop, int wakeFD)
{
    std::unique_ptr<char[]> buffer(new char[kReadSize]);
    while (!stop.load()) {
        // A negative descriptor is skipped by poll.
        pollfd entries[2] = {{fd, POLLIN, 0}, {wakeFD, POLLIN, 0}};
        if (poll(entries, 2, kPollTimeoutMillis) <= 0)
            continue;
        if (entries[1].revents != 0)
            return;
        const pollfd& entry = entries[0];
        if (entry.revents == 0)
            continue;
        const ssize_t got = read(fd, buffer.get(), kReadSize);
        if (got > 0) {
            feed(buffer.get(), static_cast<std::size_t>(got));
        } else if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            // No writer left (the application's own FIFO descriptor keeps one,
            // so only a plain pipe gets here): wait instead of spinning.
            poll(nullptr, 0, kPollTimeoutMillis);
        }
    }
}
