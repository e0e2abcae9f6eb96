// Where a parsed capture's memory goes: the bytes of each part of the events
// (the records themselves and the heap blocks their strings and lists own),
// per event, and how much of it repeats (distinct process records and
// texts), so that a change to the event record can be weighed first.
//   event_memory <capture path>
#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "EventBytes.h"
#include "Support/FileBytes.h"

#include <fmt/format.h>

#include <string>
#include <unordered_set>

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

    EventBytes held;
    std::unordered_set<ESProcessInfo> distinctProcesses;
    std::size_t references = 0;
    // Room that lists hold beyond their elements (grown by doubling).
    std::size_t unusedRoom = 0;
    std::size_t raw = 0;
    for (const ESEvent& event : events) {
        held.add(event);
        for (const ESProcessInfo* record :
            {event.process.get(), event.target.get(), event.instigator.get()}) {
            if (record) {
                ++references;
                distinctProcesses.insert(*record);
            }
        }
        unusedRoom += (event.fields.capacity() - event.fields.size()) * sizeof(KV)
            + (event.paths.capacity() - event.paths.size() + event.args.capacity() - event.args.size()
                  + event.dyldEnv.capacity() - event.dyldEnv.size())
                * sizeof(SharedText);
        raw += event.raw.size();
    }
    const double count = events.empty() ? 1.0 : static_cast<double>(events.size());
    fmt::print("capture: {} bytes, {} events, {:.0f} bytes of JSON per event\n", bytes->size(), events.size(),
        static_cast<double>(bytes->size()) / count);
    for (int part = 0; part < EventBytes::kParts; ++part) {
        const auto partBytes = static_cast<double>(held.part(static_cast<EventBytes::Part>(part)));
        fmt::print("  {:<32} {:>8.1f} MB  {:>6.0f} B/event\n", EventBytes::kNames[part], partBytes / 1e6,
            partBytes / count);
    }
    const auto total = static_cast<double>(held.total());
    fmt::print("  {:<32} {:>8.1f} MB  {:>6.0f} B/event  ({:.2f}x the capture)\n", "events in all",
        total / 1e6, total / count, total / static_cast<double>(bytes->size()));
    fmt::print("  {:<32} {:>8.1f} MB  (shared, not counted above)\n", "raw JSON (view of the capture)",
        static_cast<double>(raw) / 1e6);
    fmt::print("  {:<32} {:>8.1f} MB  (counted above)\n", "room of lists beyond their size",
        static_cast<double>(unusedRoom) / 1e6);
    fmt::print("process records: {} held, {} distinct, {} references\n", held.processRecords(),
        distinctProcesses.size(), references);
    fmt::print("texts: {} held for {} references\n", held.distinctTexts(), held.textReferences());
    return 0;
}
