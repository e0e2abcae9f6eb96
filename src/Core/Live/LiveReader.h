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
    // Up to this much pending, every read that may complete an object is
    // parsed at once. Past it, while the writer has more waiting, the parse
    // waits for the pending bytes to double: an object that never closes
    // (a stream that is not JSON) would otherwise be scanned again from its
    // start on each 64 KiB the pipe delivers, some 32 GB of scanning for each
    // 64 MiB that arrive.
    static constexpr std::size_t kEagerParseLimit = std::size_t{4} << 20;

    // What could not be read as eslogger JSON: framed objects that held no
    // event, and the bytes outside every event that are not the blanks,
    // commas and brackets between objects (those objects, stray text, an
    // object dropped at the pending limit).
    // Objects that the reader had no memory to read are counted apart, in
    // `outOfMemory`: they are no fault of the stream.
    struct Unreadable {
        std::int64_t objects = 0;
        std::int64_t bytes = 0;
        std::int64_t outOfMemory = 0;

        bool any() const { return objects != 0 || bytes != 0 || outOfMemory != 0; }
        bool operator==(const Unreadable&) const = default;
    };
    // The texts of a session's events are shared across reads, as a file's
    // are; past this many distinct texts (a few tens of MB for paths) the
    // reader starts a new table, so a session of days holds no more than the
    // texts its kept events name and one table's worth.
    static constexpr std::size_t kInternedLimit = 262144;

    // Receives each batch of kept events, the byte count of the read that
    // completed them and the id after the last object framed so far. Called
    // on the reader's thread; the next read waits until it returns.
    using Sink = std::function<void(std::vector<ESEvent> events, std::int64_t bytes, EventID nextID)>;
    // Receives what a parse, or a drop at the pending limit, could not
    // read, when there is any. Called on the reader's thread; must not block.
    using UnreadableSink = std::function<void(Unreadable added)>;

    struct Config {
        EventID firstID{};
        std::int32_t ownPID = 0;
        bool hideOwnActivity = true;
    };

    // `users` names the uids of the events; it must outlive the reader.
    LiveReader(Config config, const UserResolver& users, Sink sink, UnreadableSink unreadable = {});

    // Feeds one read's bytes: appends to the pending buffer, parses every
    // complete object, drops the consumed prefix and hands kept events to the
    // sink. `moreWaiting` says that the writer has more ready: a parse of a
    // large pending buffer may then wait (see kEagerParseLimit) until flush().
    void feed(const char* data, std::size_t size, bool moreWaiting = false);
    // Parses what a feed left waiting; nothing when none did.
    void flush();

    // Polls `fd` and feeds what arrives until `stop` is set or `wakeFD` (an
    // eventfd the stop writes, -1 for none) becomes readable; checks `stop`
    // before the first pass and after each, so it ends within one pass after
    // the wake-up, and within one poll timeout without one. Does not close
    // either descriptor.
    void run(int fd, const std::atomic<bool>& stop, int wakeFD = -1);

    EventID nextID() const { return m_next; }
    std::size_t pendingSize() const { return m_pending.size(); }
    // Everything not read since the reader began.
    Unreadable unreadable() const { return m_unreadable; }

private:
    void parsePending();
    void dropPastTheLimit();
    void report(Unreadable added);

    Config m_config;
    const UserResolver& m_users;
    Sink m_sink;
    UnreadableSink m_unreadableSink;
    std::string m_pending;
    EventID m_next;
    Unreadable m_unreadable;
    // Bytes read since the last parse: the count a batch is handed on with.
    std::int64_t m_readSinceParse = 0;
    // A "}" arrived since the last parse, so a parse may complete an object.
    bool m_parseDue = false;
    // The pending size the last parse left; the next deferred parse waits
    // for twice as much.
    std::size_t m_leftByParse = 0;
    std::unique_ptr<TextInterner> m_texts;
};
