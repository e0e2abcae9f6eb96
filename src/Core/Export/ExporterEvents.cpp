#include "ES/UserResolver.h"
#include "Export/Exporter.h"
#include "Model/RawJSON.h"
#include "Support/AtomicFile.h"

#include <fmt/format.h>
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

std::optional<std::string> Exporter::eventsText(
    std::span<const ESEvent* const> events, Format format, const UserResolver& users, std::string* error)
{
    std::string text;
    switch (format) {
    case Format::jsonLines: {
        std::size_t size = 0;
        for (const ESEvent* event : events)
            size += event->raw.size() + 1;
        text.reserve(size);
        for (const ESEvent* event : events) {
            // The file is never written with bytes that are not the event's own.
            if (!RawJSON::appendTo(text, *event, error))
                return std::nullopt;
            text += '\n';
        }
        break;
    }
    case Format::json: {
        nlohmann::json rows = nlohmann::json::array();
        for (const ESEvent* event : events)
            rows.push_back(eventRow(*event, users));
        // Capture text may hold invalid UTF-8: replace it rather than fail.
        text = rows.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        break;
    }
    case Format::csv:
        text = kCSVHeader;
        for (const ESEvent* event : events)
            appendCSVLine(text, *event, users);
        break;
    }
    return text;
}

std::optional<std::string> Exporter::exportEvents(
    std::span<const ESEvent* const> events, Format format, const std::string& path, const UserResolver& users)
{
    std::string error;
    const auto text = eventsText(events, format, users, &error);
    if (!text)
        return error;
    return AtomicFile::write(path, *text);
}
