#pragma once

#include "Analysis/StoreAnalysis.h"
#include "Model/CaptureSource.h"
#include "Model/EventList.h"
#include "Support/FileBytes.h"
#include "Support/FileStamp.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class UserResolver;

// The store's work off the GUI thread, one step of a load each: reading a
// file, parsing it into one capture, rebuilding the analysis over every
// capture, matching the filter. Each takes what it reads by value or shared
// pointer and returns a shared result, so the store hands it to a job as it
// is and copies nothing on the way back. Any thread.
namespace CaptureLoader {

// The name a path is shown by: its last component, a trailing slash ignored
// ("/usr/bin/curl" → "curl").
QString displayName(QString path);

struct Read {
    std::optional<SharedBytes> bytes;
    ReadError error;
    std::optional<FileStamp> opened; // the file as it was when the read began
};
// Reads `path` (local encoding) up to `limit`; a raised `cancel` ends a read
// that waits or runs.
std::shared_ptr<Read> read(const std::string& path, const ReadLimit& limit, const std::atomic<bool>* cancel);

// One capture parsed, its events in the parser's order and sorted by time.
struct Parsed {
    EventSnapshot events;
    EventOrderPtr sortedRun;
    CaptureSource source; // everything but the name, path and kind
    std::int64_t objectCount = 0; // every framed object, event or not
};
// A mapped file cut while it was being read reads as zeros past its new
// end, and every object there would be an issue of its own (129,389 of
// them for one file): those issues become one that says the file shrank.
void noteShrunkFile(const SharedBytes& bytes, CaptureSource& source);

// Parses `bytes` as capture `id`, its events numbered from `firstID`
// (noteShrunkFile applied).
std::shared_ptr<Parsed> parse(SharedBytes bytes, SourceID id, EventID firstID, const UserResolver& users);

// The captures of `files` whose files changed on disk since they were
// stamped: written, cut, replaced or gone. One stat each, which may wait on
// a slow file system: for a worker, not the GUI thread.
std::set<SourceID> changedOnDisk(const std::vector<std::pair<SourceID, FileStamp>>& files);

// What lastError says of a capture without events, naming its first issue.
QString noEventsMessage(const QString& name, const std::vector<ParseIssue>& issues);

// An analysis rebuilt over `captures`, and whether its process keys differ
// from `previousKeys`: comparing two maps of 200k keys takes 10-15 ms, so
// the worker does it, not the GUI thread.
struct Rebuilt {
    std::shared_ptr<const StoreAnalysis> analysis;
    std::shared_ptr<const ProcessIDMap> comparedWith;
    bool keysChange = false;
};
std::shared_ptr<Rebuilt> rebuild(const std::shared_ptr<const StoreAnalysis>& previous,
    const StoreCaptures& captures, const UserResolver& users);

// The events of `events` that pass `filter`; null when `cancel` was raised.
std::shared_ptr<const EventList> filter(const EventListPtr& events, const EventFilter& filter,
    const ProcessIDMap& processIDs, const UserResolver& users, const std::atomic<bool>* cancel);

} // namespace CaptureLoader
