/*
 * Does the slow steps of a load as free functions that keep no state between calls. Bytes from
 * read() go to parse(), which sorts the events and corrects the issue list through
 * noteShrunkFile(); rebuild() then derives a new analysis from the previous one and the current
 * captures, and filter() picks from its events. A failed read is described in the returned value,
 * while parse() throws when memory ran out.
 */
#include "Store/CaptureLoader.h"

#include "ES/ESParser.h"
#include "Items/ItemText.h"
#include "Support/MappedFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <new>
#include <utility>

namespace CaptureLoader {

QString displayName(QString path)
{
    // Stopping at one character keeps the root: "///" ends as "/". "/usr/bin/" becomes "/usr/bin"
    // here and "bin" below.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QStringLiteral("/"))
        return path;
    // Without a slash lastIndexOf() gives -1, so the cut starts at 0 and the whole name is
    // returned.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

std::shared_ptr<Read> read(const std::string& path, const ReadLimit& limit, const std::atomic<bool>* cancel)
{
    auto read = std::make_shared<Read>();
    // Before the read: a change while it runs shows as one.
    read->opened = stampOf(path);
    read->bytes = readFileBytes(path, &read->error, limit, cancel);
    return read;
}

void noteShrunkFile(const SharedBytes& bytes, CaptureSource& source)
{
    const auto present = MappedFile::presentSize(bytes.data());
    if (!present || *present >= bytes.size())
        return;
    // Offsets count from 0, so `end` is the first missing byte and an issue exactly there goes as
    // well. If 1000 bytes were mapped and 600 are left, issues from offset 600 on are dropped, and
    // the one added at 600 reports 400 missing bytes.
    const auto end = static_cast<std::int64_t>(*present);
    // The reader lists framing issues before the objects' own, so issues
    // past the cut can stand anywhere in the list. Those it left out are
    // counted only: past the cut when any kept one is.
    const std::size_t kept = source.issues.size();
    std::erase_if(source.issues, [end](const ParseIssue& issue) { return issue.offset >= end; });
    const bool cut = source.issues.size() != kept;
    if (!cut)
        return; // cut after everything was read: the capture is whole
    source.issuesLeftOut = 0;
    source.issues.push_back({end,
        fmt::format(
            "the file shrank to {} bytes while it was being read; the {} bytes after that are missing",
            *present, bytes.size() - *present)});
}

std::shared_ptr<Parsed> parse(SharedBytes bytes, SourceID id, EventID firstID, const UserResolver& users)
{
    const auto size = static_cast<std::int64_t>(bytes.size());
    ESParser::Result result = ESParser::parse(bytes, id, firstID, false, users);
    // A capture with events lost to memory is not loaded with holes: the
    // open fails as when memory runs out anywhere else, and the store keeps
    // what it had.
    if (result.outOfMemory > 0)
        throw std::bad_alloc();
    auto parsed = std::make_shared<Parsed>();
    parsed->events = std::make_shared<const std::vector<ESEvent>>(std::move(result.events));
    // The keys point at the events themselves, so the run is built only after the vector has moved
    // to its final place. They stay valid only while that vector is held, which is why both travel
    // in the same result.
    auto run = std::make_shared<const std::vector<EventOrder::Key>>(EventOrder::sortedRun(*parsed->events));
    CaptureSource& source = parsed->source;
    source.id = id;
    source.bytes = size;
    source.eventCount = static_cast<std::int64_t>(parsed->events->size());
    // The run is sorted by time, so its two ends are the capture's earliest and latest events.
    // Without events both fields keep their initial values.
    if (!run->empty()) {
        source.first = run->front().event->time;
        source.last = run->back().event->time;
    }
    source.issues = std::move(result.issues);
    source.issuesLeftOut = result.issuesLeftOut;
    // Has to follow the two assignments above, because it edits both the issue list and the count
    // of those left out.
    noteShrunkFile(bytes, source);
    source.schemaVersions.assign(result.schemaVersions.begin(), result.schemaVersions.end());
    source.messageVersions.assign(result.messageVersions.begin(), result.messageVersions.end());
    parsed->sortedRun = std::move(run);
    parsed->objectCount = result.objectCount;
    return parsed;
}

std::set<SourceID> changedOnDisk(const std::vector<std::pair<SourceID, FileStamp>>& files)
{
    std::set<SourceID> changed;
    for (const auto& [id, stamp] : files)
        if (changedSince(stamp))
            changed.insert(id);
    return changed;
}

QString noEventsMessage(const QString& name, const std::vector<ParseIssue>& issues)
{
    QString text = name + QStringLiteral(" doesn't contain any eslogger events");
    if (!issues.empty())
        text += QStringLiteral(" (") + ItemText::fromUtf8(issues.front().message) + QStringLiteral(").");
    else
        text += QStringLiteral(".");
    text += QStringLiteral(
        " Capture one with `sudo eslogger exec fork exit \u2026 > file.json` \u2014 see ES Setup.");
    return text;
}

std::shared_ptr<Rebuilt> rebuild(const std::shared_ptr<const StoreAnalysis>& previous,
    const StoreCaptures& captures, const UserResolver& users)
{
    auto rebuilt = std::make_shared<Rebuilt>();
    auto analysis = std::make_shared<const StoreAnalysis>(
        analyseCaptures(previous->events, previous->order, captures, 0, users));
    // Compared while `analysis` still holds the result; the move below leaves it null.
    rebuilt->keysChange = *analysis->processIDByKey != *previous->processIDByKey;
    // Kept so the receiver can tell by pointer whether the published map is still the one compared
    // here, and compare again if it is not.
    rebuilt->comparedWith = previous->processIDByKey;
    rebuilt->analysis = std::move(analysis);
    return rebuilt;
}

std::shared_ptr<const EventList> filter(const EventListPtr& events, const EventFilter& filter,
    const ProcessIDMap& processIDs, const UserResolver& users, const std::atomic<bool>* cancel)
{
    // An empty optional means the pass was cancelled. A pass that merely matched nothing still
    // returns a list, so callers can tell the two apart.
    auto matched = FilterPass::run(events->span(), filter, processIDs, users, cancel);
    if (!matched)
        return nullptr;
    auto list = std::make_shared<EventList>();
    list->events = std::move(*matched);
    // The matches are bare pointers into the captures' events, so the new list shares the
    // snapshots that own them. Without these, closing a capture could free events the list still
    // shows.
    list->snapshots = events->snapshots;
    return list;
}

} // namespace CaptureLoader
