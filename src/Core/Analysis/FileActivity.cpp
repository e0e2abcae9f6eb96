/*
 * Filters events down to the file activity asked for and ranks the folders, programs and
 * operations behind it. run parses the search once, then ActivityPass hands chunks of events to a
 * lambda; isRow decides which events stay, and those go into the chunk's Part as a row plus one
 * count in each of three tables. When the pass completes, the joined Part becomes a Result through
 * TopCounts. Titles and type sets are tables indexed by the numeric value of Operation, so they
 * must change together with the enum.
 */
#include "Analysis/FileActivity.h"

#include "Analysis/ActivityPass.h"
#include "Analysis/PathText.h"
#include "Model/TextMatch.h"

namespace FileActivity {

namespace {

// Indexed by enum value, so the order must be that of Operation: moved is 3 and reads "Moved &
// copied".
constexpr std::array<std::string_view, 7> kFileKindTitles = {
    "All changes",
    "Created",
    "Modified",
    "Moved & copied",
    "Deleted",
    "Permissions & attributes",
    "Opened",
};

const std::array<TypeSet, 7>& typeSets()
{
    // Built on the first call; C++ makes that initialisation thread-safe, so workers may arrive
    // here together.
    static const std::array<TypeSet, 7> sets = {
        TypeSet{"create", "link", "write", "truncate", "exchangedata", "rename", "copyfile", "clone",
            "unlink", "setmode", "setowner", "setflags", "setacl", "setextattr", "deleteextattr", "utimes"},
        TypeSet{"create", "link"},
        TypeSet{"write", "truncate", "close", "exchangedata"},
        TypeSet{"rename", "copyfile", "clone"},
        TypeSet{"unlink"},
        TypeSet{"setmode", "setowner", "setflags", "setacl", "setextattr", "deleteextattr", "utimes",
            "setattrlist"},
        TypeSet{"open"},
    };
    return sets;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool containsPiece(std::string_view text, std::string_view piece)
{
    return text.find(piece) != std::string_view::npos;
}

} // namespace

std::string_view title(Operation operation)
{
    return kFileKindTitles[static_cast<std::size_t>(operation)];
}

std::optional<Operation> operationFromTitle(std::string_view text)
{
    return ActivityPass::fromTitle(kAllOperations, kFileKindTitles, text);
}

const TypeSet& types(Operation operation)
{
    return typeSets()[static_cast<std::size_t>(operation)];
}

const TypeSet& changeTypes()
{
    return types(Operation::all);
}

bool isNoise(std::string_view path)
{
    // The closing slash limits a match to things inside the folder: /repo/.git/HEAD is noise,
    // /repo/.git and /repo/.github/x are not.
    return containsPiece(path, "/Library/Caches/") || startsWith(path, "/private/var/folders/")
        || containsPiece(path, "/.build/") || containsPiece(path, "/DerivedData/")
        || containsPiece(path, "/.git/") || startsWith(path, "/private/var/db/uuidtext/")
        || startsWith(path, "/private/var/db/diagnostics/");
}

bool isRow(const ESEvent& event, const Query& query, const TextQuery& search, const UserResolver& users)
{
    if (!types(query.operation).contains(event.type))
        return false;
    // A close without a "Modified" row compares unequal to "yes" and is dropped too.
    if (event.type == "close" && event.field("Modified") != std::string_view("yes"))
        return false;
    if (query.hideCaches && !event.paths.empty() && isNoise(event.paths.back()))
        return false;
    return search.empty() || event.matches(search, users);
}

std::string_view directoryKey(const ESEvent& event)
{
    return event.paths.empty() ? std::string_view() : PathText::deletingLastComponent(event.paths.back());
}

std::optional<Result> run(std::span<const ESEvent* const> events, const Query& query,
    const UserResolver& users, const std::atomic<bool>* cancelled, unsigned workers)
{
    const TextQuery search(query.search);
    std::optional<ActivityPass::Part> joined = ActivityPass::run(
        events,
        [&](std::span<const ESEvent* const> chunk, ActivityPass::Part& part) {
            for (const ESEvent* event : chunk) {
                if (!isRow(*event, query, search, users))
                    continue;
                // Slots 0, 1 and 2 count folders, executable paths and types; the code after the
                // pass reads them back by the same numbers.
                part.rows.push_back(event);
                ++part.counts[0][directoryKey(*event)];
                ++part.counts[1][event->process->path];
                ++part.counts[2][event->type];
            }
        },
        cancelled, workers);
    if (!joined)
        return std::nullopt;
    Result result;
    result.rows = std::move(joined->rows);
    result.directories = TopCounts::top(joined->counts[0]);
    result.processes = TopCounts::top(joined->counts[1]);
    // Labels are set after ranking by full path, so two programs that share a file name stay
    // separate items.
    for (CountItem& item : result.processes)
        item.label = std::string(PathText::lastComponent(item.key));
    result.operations = TopCounts::top(TopCounts::byTypeTitle(joined->counts[2]));
    return result;
}

} // namespace FileActivity
