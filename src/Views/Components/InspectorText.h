#pragma once

#include "Model/ESEvent.h"
#include "Model/Time.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

class UserResolver;

// The texts of the event inspector and its process cards, as pure functions
// of the event, so tests read them without showing a widget. Capture text
// comes back as it is; the widgets show it as plain text, with hidden
// characters escaped (ItemText::visible), and copy it as it is.
namespace InspectorText {

// Capture text longer than this many bytes is converted by its beginning
// only, followed by "…": a 10 MB path takes tens of milliseconds to convert,
// and no row or box shows more than the beginning. Copies convert the whole.
inline constexpr std::size_t kPreviewBytes = 64 * 1024;

// One labelled row of "Details" or of a process card.
struct Row {
    QString key;
    QString value;
    bool monospaced = false;
    // Set when `value` holds only the beginning of a long capture text: the
    // whole of it, pointing into the event the row was made from.
    std::string_view whole = {};

    bool operator==(const Row&) const = default;
    // The whole value (converted now when `value` is its beginning).
    QString wholeValue() const;
};

// "Command line", "Arguments" (for "su") or "Summary", and the code box's text.
struct CodeSection {
    QString title;
    QString text;
    // `text` is the beginning of a longer text (wholeCommandText gives all of it).
    bool cut = false;

    bool operator==(const CodeSection&) const = default;
};

// One process card: its title, the process (inside the event it was made
// from) and whether it starts collapsed.
struct ProcessCardEntry {
    QString title;
    const ESProcessInfo* process = nullptr;
    bool collapsed = false;
};

// The header's lines.
// "exec · event_type 9 · Process"; "?" without a type number.
QString typeLine(const ESEvent& event);
// The catalogue's summary of the type.
QString summaryLine(const ESEvent& event);
// Weekday, date, time with seconds and milliseconds, and the zone's short name.
QString timeLine(TimePoint time);
// "Success" or "Failed"; absent for an event without an outcome.
std::optional<QString> outcomeText(const ESEvent& event);

// The arguments (with at least one), else the one-line detail when not
// empty, else nothing. Its text is the beginning of a longer one past
// kPreviewBytes.
std::optional<CodeSection> commandSection(const ESEvent& event);
// The whole text of the event's command section (empty when it has none).
QString wholeCommandText(const ESEvent& event);

// The label of the path at zero-based `index` for an event of `type`.
QString pathLabel(std::string_view type, std::size_t index);
// The title of the target's card for an event of `type`.
QString targetTitle(std::string_view type);
// Paths, user, target user, source address, failure, then the detail rows;
// "Details" is shown when this is not empty.
std::vector<Row> detailRows(const ESEvent& event);

// The cards of the processes involved, in order; pointers into `event`.
std::vector<ProcessCardEntry> processCards(const ESEvent& event);
// The rows of one process card.
std::vector<Row> processRows(const ESProcessInfo& process, const UserResolver& users);

// "eslogger JSON (1234 bytes)": the raw bytes counted, not characters.
QString rawHeader(const ESEvent& event);

// The header's copy menu.
enum class Copy { json, line, summary, commandLine, paths };
std::vector<Copy> copyItems(const ESEvent& event);
QString copyTitle(Copy item);

// What a copy puts on the clipboard, or why it puts nothing: an event's raw
// JSON is refused once its capture's file changed on disk (RawJSON::read).
// The reason is for the window to say; it never takes the evidence's place
// on the clipboard.
struct Copied {
    std::optional<QString> text;
    QString refusal; // set when `text` is absent

    static Copied of(QString text) { return {std::move(text), {}}; }
    bool operator==(const Copied&) const = default;
};
Copied copyText(const ESEvent& event, Copy item, const UserResolver& users);
// The event's raw JSON pretty-printed (the raw box's text), or why it is gone.
Copied prettyRaw(const ESEvent& event);
// Whether the copy texts of `event` may take long enough to make that they are
// left to a worker (those of a large event).
bool copyIsSlow(const ESEvent& event);

} // namespace InspectorText
