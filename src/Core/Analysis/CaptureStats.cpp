#include "Analysis/CaptureStats.h"

#include "Analysis/PathText.h"
#include "ES/UserResolver.h"
#include "Support/Prefetch.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <unordered_map>

namespace {

// Bucket widths in seconds, 1 s up to 7 days; the first one that gives at
// most about 72 buckets across the capture is used.
constexpr std::array<std::int64_t, 16> kBucketLadder = {
    1,
    5,
    10,
    30,
    60,
    300,
    600,
    900,
    1800,
    3600,
    7200,
    10800,
    21600,
    43200,
    86400,
    604800,
};
constexpr double kTargetBuckets = 72;

constexpr std::size_t kTopTypes = 10;
constexpr std::size_t kTopCategories = 10;
constexpr std::size_t kTopUsers = 8;
constexpr std::size_t kTopProcesses = 10;
constexpr std::size_t kTopTeams = 8;
constexpr std::size_t kTopWriteDirs = 8;
constexpr std::size_t kTopAddresses = 8;

// What a pass needs to know about one type name, worked out once per distinct
// type so that each event costs a single hash lookup of its type.
struct TypeTally {
    std::int64_t count = 0;
    ESCategory category = ESCategory::system;
    bool isExec = false;
    bool isWrite = false;
    bool isPersistence = false;
    bool isPrivacy = false;
};

TypeTally describeType(std::string_view type)
{
    TypeTally tally;
    const ESEventType* row = ESCatalog::shared().find(type);
    tally.category = row ? row->category : ESCategory::system;
    tally.isExec = type == "exec";
    tally.isWrite = CaptureStats::writeTypes().contains(type);
    tally.isPersistence
        = type == "btm_launch_item_add" || type == "btm_launch_item_remove" || type == "profile_add";
    tally.isPrivacy = type == "tcc_modify";
    return tally;
}

template <class Key> using Counts = std::unordered_map<Key, std::int64_t>;

// Counting maps reserve room for this many distinct values up front; more
// grow the usual way. Distinct values are few next to the number of events.
constexpr std::size_t kReserve = 256;

template <class Key> Counts<Key> makeCounts()
{
    Counts<Key> counts;
    counts.reserve(kReserve);
    return counts;
}

// The ranking of one counting map: larger counts first, equal counts by key
// text ascending, so the order is the same on every run. Labels are resolved
// only for the rows kept.
template <class Key, class KeyText, class Label>
std::vector<CountItem> top(
    const std::unordered_map<Key, std::int64_t>& counts, std::size_t limit, KeyText keyText, Label label)
{
    struct Entry {
        const Key* key;
        std::string text;
        std::int64_t count;
    };
    std::vector<Entry> entries;
    entries.reserve(counts.size());
    for (const auto& [key, count] : counts)
        entries.push_back(Entry{&key, keyText(key), count});
    const auto before = [](const Entry& a, const Entry& b) {
        return a.count != b.count ? a.count > b.count : a.text < b.text;
    };
    const std::size_t kept = std::min(limit, entries.size());
    const auto keptEnd = entries.begin() + static_cast<std::ptrdiff_t>(kept);
    std::partial_sort(entries.begin(), keptEnd, entries.end(), before);

    std::vector<CountItem> items;
    items.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        Entry& entry = entries[i];
        std::string shown = label(*entry.key, entry.text);
        items.push_back(CountItem{std::move(entry.text), std::move(shown), entry.count});
    }
    return items;
}

std::string textOf(std::string_view text)
{
    return std::string(text);
}
std::string sameText(std::string_view, const std::string& text)
{
    return text;
}

// Whole seconds since 1970, rounded down (also before 1970).
std::int64_t floorSeconds(TimePoint time)
{
    return std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
}

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor)
{
    std::int64_t quotient = value / divisor;
    if (value % divisor != 0 && value < 0)
        --quotient;
    return quotient;
}

// Span of the capture in seconds, exact for any pair of nanosecond times:
// the subtraction is done in unsigned arithmetic, which cannot overflow when
// last is not before first.
double spanSeconds(TimePoint first, TimePoint last)
{
    if (last <= first)
        return 0;
    const auto from = static_cast<std::uint64_t>(first.time_since_epoch().count());
    const auto to = static_cast<std::uint64_t>(last.time_since_epoch().count());
    return static_cast<double>(to - from) / 1e9;
}

// The instant a whole number of seconds after 1970, held at the ends of the
// nanosecond range (bucket edges of a capture that reaches its very ends).
TimePoint fromSeconds(std::int64_t seconds)
{
    constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / kNanosPerSecond;
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min() / kNanosPerSecond;
    if (seconds > kMax)
        return TimePoint::max();
    if (seconds < kMin)
        return TimePoint::min();
    return TimePoint(std::chrono::seconds(seconds));
}

std::int64_t bucketSizeFor(double span)
{
    const double target = std::max(span, CaptureStats::kMinimumSpan) / kTargetBuckets;
    for (std::int64_t size : kBucketLadder) {
        if (static_cast<double>(size) >= target)
            return size;
    }
    return kBucketLadder.back();
}

} // namespace

std::string_view displayName(ESCategory category)
{
    switch (category) {
    case ESCategory::process:
        return "Process";
    case ESCategory::file:
        return "File system";
    case ESCategory::auth:
        return "Authentication & sessions";
    case ESCategory::account:
        return "Accounts & directory";
    case ESCategory::security:
        return "Security & policy";
    case ESCategory::system:
        return "System & kernel";
    case ESCategory::memory:
        return "Memory";
    case ESCategory::ipc:
        return "IPC & XPC";
    }
    return "System & kernel";
}

const std::unordered_set<std::string_view>& CaptureStats::writeTypes()
{
    static const std::unordered_set<std::string_view> types = {
        "create",
        "write",
        "rename",
        "unlink",
        "truncate",
        "link",
        "clone",
        "copyfile",
    };
    return types;
}

CaptureStats CaptureStats::compute(std::span<const ESEvent* const> events, const UserResolver& resolver)
{
    CaptureStats stats;
    stats.total = static_cast<std::int64_t>(events.size());
    if (events.empty())
        return stats;

    const TimePoint first = events.front()->time;
    const TimePoint last = events.back()->time;
    stats.first = first;
    stats.last = last;

    // Bucket edges are whole multiples of the size counted from 1970, so the
    // geometry works on whole seconds: with an integral origin and size,
    // rounding a time down to its second never moves it to another bucket.
    const std::int64_t size = bucketSizeFor(spanSeconds(first, last));
    stats.bucketSize = static_cast<double>(size);
    const std::int64_t origin = floorDivide(floorSeconds(first), size) * size;
    const std::int64_t lastSecond = floorSeconds(last);
    // A list whose last event is before its first is not time-sorted; it gets
    // no timeline (below), and no buckets are made for it.
    const std::size_t bucketCount
        = lastSecond >= origin ? static_cast<std::size_t>((lastSecond - origin) / size) + 1 : 0;
    std::vector<std::array<std::int64_t, kAllCategories.size()>> buckets(bucketCount);
    bool sorted = bucketCount > 0;

    std::unordered_map<std::string_view, TypeTally> types;
    types.reserve(kReserve);
    auto users = makeCounts<std::uint32_t>();
    // Per acting process image, the counter of its executable path: the path
    // is hashed only when an image first appears or its path changes, not
    // once per event.
    struct ExecutableSlot {
        std::string_view path;
        std::int64_t* count = nullptr;
    };
    std::unordered_map<ProcessKey, ExecutableSlot> processes;
    processes.reserve(kReserve * 16);
    auto executables = makeCounts<std::string_view>();
    auto teams = makeCounts<std::string_view>();
    auto directories = makeCounts<std::string_view>();
    auto addresses = makeCounts<std::string_view>();
    std::array<std::int64_t, kAllSignerKinds.size()> signerCounts{};

    TimePoint previousTime = first;

    for (std::size_t position = 0; position < events.size(); ++position) {
        Prefetch::ahead(events, position, [](const ESEvent& next) {
            Prefetch::line(&next.process->path);
            Prefetch::line(next.process->path.data());
            Prefetch::line(&next.target);
            Prefetch::line(&next.paths);
            Prefetch::line(&next.success);
            Prefetch::line(&next.address);
        });
        const ESEvent* event = events[position];
        auto [typeEntry, newType] = types.try_emplace(event->type);
        TypeTally& type = typeEntry->second;
        if (newType)
            type = describeType(event->type);
        ++type.count;

        if (event->success && !*event->success)
            ++stats.failures;

        const ESProcessInfo& process = event->process;
        ++users[process.auid == kUnsetID ? process.euid : process.auid];
        ExecutableSlot& executable = processes[ProcessKey{process.pid, process.pidversion}];
        if (!executable.count || executable.path != process.path) {
            executable.path = process.path;
            executable.count = &executables[executable.path];
        }
        ++*executable.count;

        if (type.isExec && event->target) {
            ++stats.execCount;
            const SignerKind signer = event->target->signer();
            ++signerCounts[static_cast<std::size_t>(signer)];
            if (isUntrusted(signer))
                ++stats.untrustedExecs;
            if (event->target->teamID)
                ++teams[*event->target->teamID];
        }
        if (type.isWrite && !event->paths.empty())
            ++directories[PathText::deletingLastComponent(event->paths.back())];
        if (event->address && !event->address->empty())
            ++addresses[*event->address];
        if (type.isPersistence)
            stats.persistenceEventIDs.push_back(event->id);
        if (type.isPrivacy)
            stats.privacyEventIDs.push_back(event->id);

        if (event->time < previousTime)
            sorted = false;
        previousTime = event->time;
        if (sorted) {
            const std::int64_t second = floorSeconds(event->time);
            const std::int64_t lastIndex = static_cast<std::int64_t>(bucketCount) - 1;
            const std::int64_t index = second < origin ? 0 : std::min((second - origin) / size, lastIndex);
            ++buckets[static_cast<std::size_t>(index)][static_cast<std::size_t>(type.category)];
        }
    }

    stats.uniqueUsers = static_cast<std::int64_t>(users.size());
    stats.uniqueProcesses = static_cast<std::int64_t>(processes.size());

    auto categories = makeCounts<ESCategory>();
    Counts<std::string_view> typeCounts;
    typeCounts.reserve(types.size());
    for (const auto& [name, type] : types) {
        stats.typeCounts.emplace(name, type.count);
        typeCounts.emplace(name, type.count);
        categories[type.category] += type.count;
    }

    stats.topTypes = top(typeCounts, kTopTypes, textOf, [](std::string_view name, const std::string&) {
        const ESEventType* row = ESCatalog::shared().find(name);
        return row ? row->title() : std::string(name);
    });
    stats.categories = top(
        categories, kTopCategories, [](ESCategory category) { return std::string(rawValue(category)); },
        [](ESCategory category, const std::string&) { return std::string(displayName(category)); });
    stats.topUsers = top(
        users, kTopUsers, [](std::uint32_t uid) { return std::to_string(uid); },
        [&resolver](std::uint32_t uid, const std::string&) { return resolver.shortName(uid); });
    stats.topProcesses = top(executables, kTopProcesses, textOf,
        [](std::string_view path, auto&) { return std::string(PathText::lastComponent(path)); });
    stats.topTeams = top(teams, kTopTeams, textOf, sameText);
    stats.topWriteDirs = top(directories, kTopWriteDirs, textOf, sameText);
    stats.remoteAddresses = top(addresses, kTopAddresses, textOf, sameText);

    for (SignerKind kind : kAllSignerKinds) {
        const std::int64_t count = signerCounts[static_cast<std::size_t>(kind)];
        if (count > 0)
            stats.signers.push_back(
                CountItem{std::to_string(static_cast<int>(kind)), std::string(label(kind)), count});
    }

    if (sorted) {
        stats.timeline.reserve(bucketCount);
        for (std::size_t i = 0; i < bucketCount; ++i) {
            TimeBucket bucket;
            bucket.start = fromSeconds(origin + size * static_cast<std::int64_t>(i));
            for (ESCategory category : kAllCategories) {
                const std::int64_t count = buckets[i][static_cast<std::size_t>(category)];
                if (count > 0)
                    bucket.counts.emplace(category, count);
            }
            stats.timeline.push_back(std::move(bucket));
        }
    }
    return stats;
}
