// Where a parsed capture's memory goes: the bytes of each part of the events
// (the records themselves and the heap blocks their strings and lists own),
// per event, and how much of it repeats (distinct process records and
// strings), so that a change to the event record can be weighed first.
//   event_memory <capture path>
#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "Support/FileBytes.h"

#include <fmt/format.h>

#include <string>
#include <unordered_set>

namespace {

// The heap block a string owns, beyond its short-string buffer.
std::size_t heap(const std::string& text)
{
    return text.capacity() > 15 ? text.capacity() + 1 : 0;
}

std::size_t heap(const std::optional<std::string>& text)
{
    return text ? heap(*text) : 0;
}

std::size_t heap(const std::vector<std::string>& list)
{
    std::size_t bytes = list.capacity() * sizeof(std::string);
    for (const auto& text : list)
        bytes += heap(text);
    return bytes;
}

std::size_t heap(const ESProcessInfo& process)
{
    return heap(process.path) + heap(process.signingID) + heap(process.teamID) + heap(process.cdhash)
        + heap(process.tty);
}

struct Part {
    const char* name;
    std::size_t bytes = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fmt::print(stderr, "usage: event_memory <capture>\n");
        return 2;
    }
    auto bytes = readFileBytes(argv[1]);
    if (!bytes) {
        fmt::print(stderr, "cannot read {}\n", argv[1]);
        return 1;
    }
    const auto result = ESParser::parse(*bytes, SourceID{1}, EventID{1}, false, UserResolver::shared());
    const auto& events = result.events;

    Part record{"event records (sizeof ESEvent)"}, type{"type string"}, process{"process records + strings"},
        target{"target record + strings"}, instigator{"instigator record + strings"}, paths{"paths"},
        args{"args"}, dyld{"dyldEnv"}, fields{"fields (KV rows)"}, detail{"detail"},
        optional{"cwd, failure, user, address"}, raw{"raw JSON (view of the capture)"};
    std::unordered_set<ESProcessInfo> distinctProcesses;
    std::unordered_set<std::string_view> distinctTexts;
    std::size_t texts = 0;
    std::size_t textBytes = 0;
    const auto countText = [&](const std::string& text) {
        ++texts;
        textBytes += heap(text);
        distinctTexts.insert(text);
    };
    // A process record that events share is counted once, with its
    // reference count's block, under the first part that names it.
    std::unordered_set<const ESProcessInfo*> records;
    std::size_t references = 0;
    // Room that lists hold beyond their elements (grown by doubling).
    std::size_t unusedRoom = 0;
    const auto countRecord = [&](const ESProcessInfo* shared, Part& part) {
        if (shared == nullptr)
            return;
        ++references;
        distinctProcesses.insert(*shared);
        if (records.insert(shared).second)
            part.bytes += sizeof(ESProcessInfo) + 16 + heap(*shared);
    };
    for (const ESEvent& event : events) {
        record.bytes += sizeof(ESEvent);
        type.bytes += heap(event.type);
        countRecord(event.process.get(), process);
        countRecord(event.target.get(), target);
        countRecord(event.instigator.get(), instigator);
        paths.bytes += heap(event.paths);
        args.bytes += heap(event.args);
        dyld.bytes += heap(event.dyldEnv);
        fields.bytes += event.fields.capacity() * sizeof(KV);
        unusedRoom += (event.fields.capacity() - event.fields.size()) * sizeof(KV)
            + (event.paths.capacity() - event.paths.size() + event.args.capacity() - event.args.size()
                  + event.dyldEnv.capacity() - event.dyldEnv.size())
                * sizeof(std::string);
        for (const KV& row : event.fields) {
            fields.bytes += heap(row.key) + heap(row.value);
            countText(row.key);
            countText(row.value);
        }
        for (const auto& text : event.paths)
            countText(text);
        for (const auto& text : event.args)
            countText(text);
        detail.bytes += heap(event.detail);
        countText(event.detail);
        optional.bytes += heap(event.cwd) + heap(event.failureReason) + heap(event.username)
            + heap(event.targetUser) + heap(event.address);
        raw.bytes += event.raw.size();
    }
    const double count = events.empty() ? 1.0 : static_cast<double>(events.size());
    fmt::print("capture: {} bytes, {} events, {:.0f} bytes of JSON per event\n", bytes->size(), events.size(),
        static_cast<double>(bytes->size()) / count);
    std::size_t total = 0;
    for (const Part* part :
        {&record, &type, &process, &target, &instigator, &paths, &args, &dyld, &fields, &detail, &optional}) {
        total += part->bytes;
        fmt::print("  {:<32} {:>8.1f} MB  {:>6.0f} B/event\n", part->name,
            static_cast<double>(part->bytes) / 1e6, static_cast<double>(part->bytes) / count);
    }
    fmt::print("  {:<32} {:>8.1f} MB  {:>6.0f} B/event  ({:.2f}x the capture)\n", "events in all",
        static_cast<double>(total) / 1e6, static_cast<double>(total) / count,
        static_cast<double>(total) / static_cast<double>(bytes->size()));
    fmt::print("  {:<32} {:>8.1f} MB  (shared, not counted above)\n", raw.name,
        static_cast<double>(raw.bytes) / 1e6);
    fmt::print("  {:<32} {:>8.1f} MB  (counted above)\n", "room of lists beyond their size",
        static_cast<double>(unusedRoom) / 1e6);
    fmt::print("process records: {} held, {} distinct, {} references\n", records.size(),
        distinctProcesses.size(), references);
    fmt::print("distinct texts (paths, args, rows, details): {} of {} ({:.1f} MB of heap blocks)\n",
        distinctTexts.size(), texts, static_cast<double>(textBytes) / 1e6);
    return 0;
}
