#pragma once

#include "Model/ESEvent.h"
#include "Model/Ids.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class UserResolver;

// Turns the bytes eslogger writes into the FIFO into numbered events. Runs on
// a thread of its own and touches nothing but its own state and the sink.
class LiveReader {
public:
    static constexpr std::size_t kReadSize = 524288; // one read: 512 KiB
    static constexpr std::size_t kPendingLimit = 67108864; // 64 MiB without a complete object is dropped
    static constexpr int kPollTimeoutMillis = 500;
    // The texts of a session's events are shared across reads, as a file's
    // are; past this many distinct texts (a few tens of MB for paths) the
    // reader starts a new table, so a session of days holds no more than the
    // texts its kept events name and one table's worth.
    static constexpr std::size_t kInternedLimit = 262144;

    // Receives each batch of kept events, the byte count of the read that
    // completed them and the id after the last object framed so far. Called
    // on the reader's thread; the next read waits until it returns.
    using Sink = std::function<void(std::vector<ESEvent> events, std::int64_t bytes, EventID nextID)>;

    struct Config {
        EventID firstID{};
        std::int32_t ownPID = 0;
        bool hideOwnActivity = true;
    };

    // `users` names the uids of the events; it must outlive the reader.
    LiveReader(Config config, const UserResolver& users, Sink sink);

    // Feeds one read's bytes: appends to the pending buffer, parses every
    // complete object, drops the consumed prefix and hands kept events to the sink.
    void feed(const char* data, std::size_t size);

    // Polls `fd` and feeds what arrives until `stop` is set or `wakeFD` (an
    // eventfd the stop writes, -1 for none) becomes readable; checks `stop`
    // before the first pass and after each, so it ends within one pass after
    // the wake-up, and within one poll timeout without one. Does not close
    // either descriptor.
    void run(int fd, const std::atomic<bool>& stop, int wakeFD = -1);

    EventID nextID() const { return m_next; }
    std::size_t pendingSize() const { return m_pending.size(); }

private:
    Config m_config;
    const UserResolver& m_users;
    Sink m_sink;
    std::string m_pending;
    EventID m_next;
    std::unique_ptr<TextInterner> m_texts;
};
