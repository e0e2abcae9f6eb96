#pragma once

#include "Analysis/CaptureStats.h"
#include "Model/ESEvent.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class TextQuery;
class UserResolver;

// Which directories and programs changed files, with which operations: the
// rows, cards and count of the file activity screen, from all loaded events.
// Pure; the pass runs on any thread.
namespace FileActivity {

enum class Operation : std::uint8_t { all, created, modified, moved, deleted, attributes, opened };

inline constexpr std::array<Operation, 7> kAllOperations = {
    Operation::all,
    Operation::created,
    Operation::modified,
    Operation::moved,
    Operation::deleted,
    Operation::attributes,
    Operation::opened,
};

using TypeSet = std::unordered_set<std::string_view>;

// The display title, which is also the operation's raw value.
std::string_view title(Operation operation);
// Only an exact title gives an operation.
std::optional<Operation> operationFromTitle(std::string_view title);
// The event types of an operation. "All changes" is changeTypes(), not the
// union of the others: it leaves out close, setattrlist and open.
const TypeSet& types(Operation operation);
// The 16 types that change a file.
const TypeSet& changeTypes();

// Caches, temporary folders, build output, version-control internals and
// system log stores. Case-sensitive; prefixes are tested on the path as
// reported (/var/folders/… is not /private/var/folders/…).
bool isNoise(std::string_view path);

struct Query {
    Operation operation = Operation::all;
    bool hideCaches = true;
    std::string search; // empty: every event
};

// Whether an event is a row: its type is one of the operation's; a close
// only when its "Modified" row is exactly "yes"; with hideCaches, its last
// path is not noise (an event without paths never is); it matches the search.
bool isRow(const ESEvent& event, const Query& query, const TextQuery& search, const UserResolver& users);

// The key of the "Directories" card: the folder of the last path, "" without paths.
std::string_view directoryKey(const ESEvent& event);

struct Result {
    std::vector<const ESEvent*> rows; // in list order
    std::vector<CountItem> directories; // labels are the keys
    std::vector<CountItem> processes; // keys are executable paths, labels their file names
    std::vector<CountItem> operations; // type titles
    std::size_t count() const { return rows.size(); }
};

// One pass over `events` (in store order): rows and the three top-six cards
// over them. Nothing when `cancelled` was set; `workers` 0 means one per
// core, and the result does not depend on it.
std::optional<Result> run(std::span<const ESEvent* const> events, const Query& query,
    const UserResolver& users, const std::atomic<bool>* cancelled = nullptr, unsigned workers = 0);

} // namespace FileActivity
