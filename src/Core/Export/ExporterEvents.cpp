#include "ES/UserResolver.h"
#include "Export/Exporter.h"
#include "Model/RawJSON.h"
#include "Model/VisibleText.h"
#include "Support/AtomicFile.h"

#include <fmt/format.h>
#include <functional>
#include <nlohmann/json.hpp>

namespace {

constexpr std::string_view kCSVHeader
    = "time,event,category,success,failure,pid,ppid,euid,user,process,signing_id,team_id,signer,target_pid,"
      "target,paths,command_line,username,target_user,address,detail\n";

// `Optional` is std::optional or HeapOptional.
template <class Optional> void putOptional(nlohmann::json& object, const char* key, const Optional& value)
{
    if (value)
        object[key] = *value;
}

// The normalised record of one event; absent optionals leave their key out.
nlohmann::json eventRow(const ESEvent& event, const UserResolver& users)
{
    const ESProcessInfo& process = event.process;
    nlohmann::json row;
    row["id"] = raw(event.id);
    row["time"] = formatISO8601Millis(event.time, true);
    row["event"] = event.type;
    row["category"] = rawValue(event.category());
    putOptional(row, "success", event.success);
    putOptional(row, "failure", event.failureReason);
    row["pid"] = process.pid;
    row["pidversion"] = process.pidversion;
    row["ppid"] = process.ppid;
    row["euid"] = process.euid;
    putOptional(row, "user", users.name(process.euid));
    if (process.auid != kUnsetID)
        row["auid"] = process.auid;
    row["process"] = process.path;
    putOptional(row, "signingID", process.signingID);
    putOptional(row, "teamID", process.teamID);
    row["signer"] = label(process.signer());
    if (event.target) {
        row["targetPID"] = event.target->pid;
        row["target"] = event.target->path;
    }
    row["paths"] = event.paths;
    row["commandLine"] = event.args;
    putOptional(row, "username", event.username);
    putOptional(row, "targetUser", event.targetUser);
    putOptional(row, "address", event.address);
    row["detail"] = event.detail;
    nlohmann::json fields = nlohmann::json::object();
    for (const KV& kv : event.fields) {
        if (!fields.contains(kv.key)) // the first occurrence of a key wins
            fields[kv.key] = kv.value;
    }
    row["fields"] = std::move(fields);
    return row;
}

void appendCSVLine(std::string& text, const ESEvent& event, const UserResolver& users)
{
    const ESProcessInfo& process = event.process;
    const auto optionalText = [](const auto& value) { return value ? std::string(*value) : std::string(); };
    const std::string cells[] = {
        formatISO8601Millis(event.time, true),
        event.type.str(),
        std::string(rawValue(event.category())),
        event.success ? (*event.success ? "1" : "0") : "",
        optionalText(event.failureReason),
        std::to_string(process.pid),
        std::to_string(process.ppid),
        std::to_string(process.euid),
        optionalText(users.name(process.euid)),
        process.path.str(),
        optionalText(process.signingID),
        optionalText(process.teamID),
        std::string(label(process.signer())),
        event.target ? std::to_string(event.target->pid) : "",
        event.target ? event.target->path.str() : "",
        fmt::format("{}", fmt::join(event.paths, "|")),
        fmt::format("{}", fmt::join(event.args, " ")),
        optionalText(event.username),
        optionalText(event.targetUser),
        optionalText(event.address),
        event.detail.str(),
    };
    bool first = true;
    for (const std::string& cell : cells) {
        if (!first)
            text += ',';
        text += Exporter::csvCell(cell);
        first = false;
    }
    text += '\n';
}

} // namespace

std::string_view Exporter::suggestedFileName(Format format)
{
    switch (format) {
    case Format::csv:
        return "es-events.csv";
    case Format::json:
        return "es-events.json";
    case Format::jsonLines:
        return "es-events.ndjson";
    }
    return "es-events.csv";
}

std::string Exporter::csvCell(std::string_view text)
{
    std::string cell;
    cell.reserve(text.size() + 2);
    if (!text.empty()) {
        const char first = text.front();
        if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r')
            cell += '\'';
    }
    cell += text;
    // A bare carriage return ends a record for most CSV readers, so it is quoted too.
    if (cell.find_first_of(",\"\n\r") == std::string::npos)
        return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

namespace {

// The text of an export is handed on in pieces of about this size: the
// pieces are written out as they come, and a cancel is seen between two.
constexpr std::size_t kPieceBytes = std::size_t{4} << 20;

// Builds the export's text event by event into `piece`, calling `flush`
// whenever the piece holds kPieceBytes and at the end; stops when `flush`
// returns false, or when an event's raw JSON is gone (its reason then in
// `rawError`, which is never left empty). The normalised JSON is the
// pretty-printed array, each row printed on its own and indented one level
// deeper.
bool produceEvents(std::span<const ESEvent* const> events, Exporter::Format format, const UserResolver& users,
    Exporter::Progress* progress, std::string& rawError, const std::function<bool(std::string& piece)>& flush)
{
    std::string piece;
    std::int64_t written = 0;
    const auto eventDone = [&]() {
        ++written;
        if (piece.size() < kPieceBytes)
            return true;
        if (progress)
            progress->written.store(written, std::memory_order_relaxed);
        return flush(piece);
    };
    switch (format) {
    case Exporter::Format::jsonLines:
        for (const ESEvent* event : events) {
            // The file is never written with bytes that are not the event's own.
            if (!RawJSON::appendTo(piece, *event, &rawError)) {
                if (rawError.empty())
                    rawError = "An event's raw JSON is no longer available.";
                return false;
            }
            piece += '\n';
            if (!eventDone())
                return false;
        }
        break;
    case Exporter::Format::json:
        if (events.empty()) {
            piece = "[]";
            break;
        }
        piece = "[\n";
        for (std::size_t i = 0; i < events.size(); ++i) {
            // Capture text may hold invalid UTF-8: replace it rather than fail.
            const std::string row
                = eventRow(*events[i], users).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
            piece += "  ";
            for (const char c : row) {
                piece += c;
                if (c == '\n') // only between tokens: a string's line feeds are escaped
                    piece += "  ";
            }
            piece += i + 1 < events.size() ? ",\n" : "\n]";
            if (!eventDone())
                return false;
        }
        break;
    case Exporter::Format::csv:
        piece = kCSVHeader;
        for (const ESEvent* event : events) {
            appendCSVLine(piece, *event, users);
            if (!eventDone())
                return false;
        }
        break;
    }
    if (progress)
        progress->written.store(written, std::memory_order_relaxed);
    return flush(piece);
}

} // namespace

std::optional<std::string> Exporter::eventsText(
    std::span<const ESEvent* const> events, Format format, const UserResolver& users, std::string* error)
{
    std::string text;
    std::string rawError;
    const bool whole = produceEvents(events, format, users, nullptr, rawError, [&text](std::string& piece) {
        if (text.empty())
            text = std::move(piece);
        else
            text += piece;
        piece.clear();
        return true;
    });
    if (!whole) {
        if (error)
            *error = std::move(rawError);
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> Exporter::exportEvents(std::span<const ESEvent* const> events, Format format,
    const std::string& path, const UserResolver& users, Progress* progress)
{
    bool cancelled = false;
    std::string rawError;
    auto error = AtomicFile::write(path, [&](const AtomicFile::Sink& sink) {
        return produceEvents(events, format, users, progress, rawError, [&](std::string& piece) {
            if (progress && progress->cancel.load(std::memory_order_relaxed)) {
                cancelled = true;
                return false;
            }
            const bool ok = sink(piece);
            piece.clear();
            return ok;
        });
    });
    if (cancelled)
        return std::string(kCancelled);
    if (!rawError.empty()) {
        // Said of the export, which the user asked for, with why it was refused.
        const std::size_t slash = path.rfind('/');
        return fmt::format("Couldn't export {}: {}",
            VisibleText::escaped(slash == std::string::npos ? path : path.substr(slash + 1)), rawError);
    }
    return error;
}
