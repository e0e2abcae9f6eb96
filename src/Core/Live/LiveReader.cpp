#include "Live/LiveReader.h"

#include "ES/ESParser.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Live events carry no capture source of their own.
constexpr SourceID kLiveSource{-1};

// Between top-level objects: what the framer skips in a well-formed stream.
bool separator(char byte)
{
    return byte == '\n' || byte == ' ' || byte == '\t' || byte == '\r' || byte == ',' || byte == '['
        || byte == ']';
}

std::int64_t unreadableIn(std::string_view bytes)
{
    return static_cast<std::int64_t>(
        std::count_if(bytes.begin(), bytes.end(), [](char b) { return !separator(b); }));
}

} // namespace

LiveReader::LiveReader(Config config, const UserResolver& users, Sink sink, UnreadableSink unreadable)
    : m_config(config)
    , m_users(users)
    , m_sink(std::move(sink))
    , m_unreadableSink(std::move(unreadable))
    , m_next(config.firstID)
{ }

void LiveReader::feed(const char* data, std::size_t size, bool moreWaiting)
{
    m_pending.append(data, size);
    m_readSinceParse += static_cast<std::int64_t>(size);
    // Every object ends with "}": without one in the new bytes nothing was
    // completed, and a large object arriving in many reads is not re-parsed
    // on each of them.
    if (std::memchr(data, '}', size) != nullptr)
        m_parseDue = true;
    if (!m_parseDue) {
        dropPastTheLimit();
        return;
    }
    const std::size_t pending = m_pending.size();
    if (moreWaiting && pending > kEagerParseLimit && pending < 2 * m_leftByParse && pending <= kPendingLimit)
        return;
    parsePending();
}

void LiveReader::flush()
{
    if (m_parseDue)
        parsePending();
}

void LiveReader::parsePending()
{
    m_parseDue = false;
    if (!m_texts || m_texts->size() > kInternedLimit)
        m_texts = std::make_unique<TextInterner>();
    const SharedBytes bytes{std::string(m_pending)};
    ESParser::Result result = ESParser::parse(bytes, kLiveSource, m_next, true, m_users, 0, m_texts.get());
    const auto consumed
        = std::min(static_cast<std::size_t>(std::max<std::int64_t>(result.bytesConsumed, 0)), bytes.size());

    // The consumed bytes that no event holds, less the separators between
    // objects: a few bytes a parse in a healthy stream, all of them in one
    // that is not JSON. Events are in input order, each a slice of `bytes`.
    Unreadable added;
    added.outOfMemory = result.outOfMemory;
    added.objects = result.objectCount - static_cast<std::int64_t>(result.events.size()) - result.outOfMemory;
    // Objects lost to memory are no bad input either: they are skipped as
    // the events are.
    std::vector<std::pair<std::size_t, std::size_t>> held = result.lostToMemory;
    held.reserve(held.size() + result.events.size());
    for (const ESEvent& event : result.events) {
        const auto begin = static_cast<std::size_t>(event.raw.data() - bytes.data());
        held.emplace_back(begin, begin + event.raw.size());
    }
    if (!result.lostToMemory.empty())
        std::sort(held.begin(), held.end());
    const std::string_view view = bytes.view();
    std::size_t at = 0;
    for (const auto& [begin, end] : held) {
        if (begin < at || begin > consumed)
            continue;
        added.bytes += unreadableIn(view.substr(at, begin - at));
        at = end;
    }
    if (at < consumed)
        added.bytes += unreadableIn(view.substr(at, consumed - at));

    m_pending.erase(0, consumed);
    m_leftByParse = m_pending.size();
    // Every framed object used up its id, decodable or not.
    m_next = m_next + result.objectCount;
    const std::int64_t read = std::exchange(m_readSinceParse, 0);
    report(added);
    dropPastTheLimit();

    std::vector<ESEvent>& events = result.events;
    if (m_config.hideOwnActivity) {
        const auto own = m_config.ownPID;
        events.erase(std::remove_if(events.begin(), events.end(),
                         [own](const ESEvent& event) { return event.process->pid == own; }),
            events.end());
    }
    if (!events.empty())
        m_sink(std::move(events), read, m_next);
}

void LiveReader::dropPastTheLimit()
{
    if (m_pending.size() <= kPendingLimit)
        return;
    // An object larger than the limit, or text that never closes one: lost,
    // and said so.
    const Unreadable dropped{0, static_cast<std::int64_t>(m_pending.size())};
    m_pending.clear();
    m_pending.shrink_to_fit();
    m_leftByParse = 0;
    m_parseDue = false;
    report(dropped);
}

void LiveReader::report(Unreadable added)
{
    if (!added.any())
        return;
    m_unreadable.objects += added.objects;
    m_unreadable.bytes += added.bytes;
    m_unreadable.outOfMemory += added.outOfMemory;
    if (m_unreadableSink)
        m_unreadableSink(added);
}

void LiveReader::run(int fd, const std::atomic<bool>& stop, int wakeFD)
{
    std::unique_ptr<char[]> buffer(new char[kReadSize]);
    while (!stop.load()) {
        // A negative descriptor is skipped by poll.
        pollfd entries[2] = {{fd, POLLIN, 0}, {wakeFD, POLLIN, 0}};
        if (poll(entries, 2, kPollTimeoutMillis) <= 0) {
            flush(); // the writer is quiet: nothing waits for more bytes
            continue;
        }
        if (entries[1].revents != 0)
            return;
        const pollfd& entry = entries[0];
        if (entry.revents == 0)
            continue;
        const ssize_t got = read(fd, buffer.get(), kReadSize);
        if (got > 0) {
            pollfd more{fd, POLLIN, 0};
            const bool moreWaiting = poll(&more, 1, 0) > 0 && (more.revents & POLLIN) != 0;
            feed(buffer.get(), static_cast<std::size_t>(got), moreWaiting);
        } else if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            // No writer left (the application's own FIFO descriptor keeps one,
            // so only a plain pipe gets here): wait instead of spinning.
            poll(nullptr, 0, kPollTimeoutMillis);
        }
    }
}
