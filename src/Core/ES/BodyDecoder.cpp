// The shared rules of body decoding: the decoder context, the value tables'
// lookup, the small formatters, the dispatch and the generic decoding.

#include "ES/BodyDecoder.h"

#include "ES/BodyDispatch.h"
#include "ES/Formatters.h"
#include "ES/UserResolver.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

// Stands for a code the body did not carry, which keeps it apart from a code that is present but
// unknown, shown as its number.
constexpr std::string_view kAbsentValue = "\u2014"; // "—"

} // namespace

std::string joinStrings(std::span<const SharedText> parts, std::string_view separator)
{
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The separator goes in front of every part but the first, so the result has none at
        // either end; empty parts still get theirs.
        if (i > 0)
            joined += separator;
        joined += parts[i];
    }
    return joined;
}

void BodyDecoder::add(std::string_view label, std::optional<std::string_view> value)
{
    if (!value || value->empty())
        return;
    always(label, *value);
}

void BodyDecoder::always(std::string_view label, std::string_view value)
{
    event.fields.push_back({std::string(label), std::string(value)});
}

void BodyDecoder::addYesNo(std::string_view label, std::optional<bool> value)
{
    if (value)
        add(label, *value ? "yes" : "no");
}

void BodyDecoder::path(const std::optional<JSONValue>& value)
{
    addPath(ESParser::file(value));
}

void BodyDecoder::addPath(std::optional<std::string> value)
{
    if (value)
        event.paths.push_back(std::move(*value));
}

std::string BodyDecoder::hex32(std::int64_t value)
{
    // The cast drops the upper half and the sign, so -1 prints as "0xffffffff" and not as a
    // negative number.
    return fmt::format("0x{:x}", static_cast<std::uint32_t>(value));
}

std::string BodyDecoder::targetLabel(const ESProcessInfo* process)
{
    if (!process)
        return "?";
    const std::string_view name = process->name();
    return fmt::format("{} ({})", name.empty() ? std::string_view("?") : name, process->pid);
}

void BodyDecoder::odCommon()
{
    event.instigator = process("instigator");
    // Without an error code the event's success is left untouched, so an unknown outcome is not
    // reported as either result. A failure reason is set only for a non-zero code.
    if (auto code = int64("error_code")) {
        event.success = *code == 0;
        if (*code != 0)
            event.failureReason = errnoName(*code);
    }
    add("Node", string("node_name"));
    add("Database", string("db_path"));
}

std::optional<std::string> BodyDecoder::file(std::string_view key) const
{
    return ESParser::file(body.value(key));
}

std::optional<ESProcessInfo> BodyDecoder::process(std::string_view key) const
{
    return ESParser::process(body.dict(key));
}

std::optional<std::string> BodyDecoder::text(std::string_view key) const
{
    if (auto found = body.string(key))
        return std::string(*found);
    return std::nullopt;
}

std::optional<std::uint32_t> BodyDecoder::uid(std::string_view key) const
{
    return ESParser::uid(body.value(key));
}

std::vector<SharedText> BodyDecoder::strings(std::string_view key) const
{
    return strings(body, key);
}

// Taking an optional map lets a decoder pass the result of dict() straight in; an absent map reads
// as an empty list.
std::vector<SharedText> BodyDecoder::strings(const std::optional<JSONObject>& map, std::string_view key)
{
    std::vector<SharedText> result;
    if (!map)
        return result;
    const auto list = map->array(key);
    if (!list)
        return result;
    // The list size is an upper bound, because elements that are not strings are skipped.
    result.reserve(list->size());
    for (const auto element : *list) {
        if (auto text = element.sharedString())
            result.push_back(std::move(*text));
    }
    return result;
}

std::vector<JSONObject> BodyDecoder::maps(std::string_view key) const
{
    return maps(body, key);
}

std::vector<JSONObject> BodyDecoder::maps(const std::optional<JSONObject>& map, std::string_view key)
{
    std::vector<JSONObject> result;
    if (!map)
        return result;
    const auto list = map->array(key);
    if (!list)
        return result;
    for (const auto element : *list) {
        if (auto object = element.object())
            result.push_back(*object);
    }
    return result;
}

std::string BodyDecoder::firstPath() const
{
    return event.paths.empty() ? std::string() : event.paths.front().str();
}

std::string BodyDecoder::joinedPaths(std::string_view separator) const
{
    return joinStrings(event.paths, separator);
}

namespace ESParser {

// Uses the code as an index into the table. With a table of four names, 2 gives the third name, 7
// gives "7" and an absent value gives the dash, so a code beyond the table stays visible.
std::string name(std::span<const std::string_view> table, std::optional<std::int64_t> value)
{
    if (!value)
        return std::string(kAbsentValue);
    if (*value >= 0 && static_cast<std::uint64_t>(*value) < table.size())
        return std::string(table[static_cast<std::size_t>(*value)]);
    return std::to_string(*value);
}

std::optional<std::string_view> xpcDomain(std::optional<std::int64_t> value)
{
    if (!value)
        return std::nullopt;
    // The table pairs numbers with names, so the number is searched for and not used as an index.
    for (const auto& [number, domain] : xpcDomains) {
        if (number == *value)
            return domain;
    }
    return std::nullopt;
}

// Splits a wait status into its low seven bits, the core flag 0x80 and the exit code in the next
// byte. 256 has low bits 0 and gives "exit 1"; 139 is 0x80 + 11, so it reads as killed by signal
// 11 with a core dump.
std::string waitStatus(std::int64_t status)
{
    const std::int64_t low = status & 0x7f;
    // Must be tested before the general non-zero case, which would otherwise take 0x7f for a
    // signal number.
    if (low == 0x7f)
        return "stopped";
    if (low != 0) {
        std::string text = "killed by " + Signals::name(low);
        if (status & 0x80)
            text += " (core dumped)";
        return text;
    }
    return fmt::format("exit {}", (status >> 8) & 0xff);
}

// Lists the known bits in table order: 0x601 is 0x400 + 0x200 + 0x1 and reads "read, create,
// truncate". Unlisted bits are dropped once a known one is set; with no known bit the whole value
// is shown in hex, 0 as "0x0".
std::string fflagDescription(std::int64_t flags)
{
    static constexpr std::pair<std::int64_t, std::string_view> kNames[] = {
        {0x1, "read"},
        {0x2, "write"},
        {0x8, "append"},
        {0x200, "create"},
        {0x400, "truncate"},
        {0x800, "exclusive"},
    };
    std::string text;
    for (const auto& [bit, word] : kNames) {
        if ((flags & bit) == 0)
            continue;
        if (!text.empty())
            text += ", ";
        text += word;
    }
    if (text.empty())
        return fmt::format("0x{:x}", static_cast<std::uint64_t>(flags));
    return text;
}

std::string protDescription(std::int64_t prot)
{
    // Each bit replaces its own position, so 5 gives "r-x" and 0 stays "---". Higher bits are
    // ignored.
    std::string text = "---";
    if (prot & 0x1)
        text[0] = 'r';
    if (prot & 0x2)
        text[1] = 'w';
    if (prot & 0x4)
        text[2] = 'x';
    return text;
}

// Finds where a file operation ends up. An existing target file wins; otherwise a new path is
// built from directory and name, "/tmp" and "a" giving "/tmp/a"; failing both, the map itself is
// read as a file.
std::optional<std::string> destination(const std::optional<JSONObject>& map)
{
    if (!map)
        return std::nullopt;
    if (auto existing = file(map->value("existing_file")))
        return existing;
    if (auto newPath = map->dict("new_path")) {
        std::string path = file(newPath->value("dir")).value_or(std::string());
        if (path.empty() || path.back() != '/')
            path += '/';
        path += newPath->string("filename").value_or(std::string_view());
        return path;
    }
    return file(*map);
}

// Unlike destination, adds no slash when the name is absent or empty, so a lone directory comes
// back unchanged.
std::optional<std::string> join(std::optional<std::string_view> dir, std::optional<std::string_view> name)
{
    if (!dir) {
        if (!name)
            return std::nullopt;
        return std::string(*name);
    }
    std::string path(*dir);
    if (!name || name->empty())
        return path;
    // A directory that already ends in a slash, such as "/", must not get a second one.
    if (path.empty() || path.back() != '/')
        path += '/';
    path += *name;
    return path;
}

std::optional<std::uint32_t> uid(const std::optional<JSONValue>& value)
{
    if (!value)
        return std::nullopt;
    // The ID may be a bare number or sit inside a map under "uid". Once the value is a map, a
    // missing "uid" means no ID.
    if (auto object = value->object())
        return object->uint32("uid");
    return value->uint32();
}

// Goes from the most to the least specific source: the name in the body, the resolver's name for
// the ID, then plain text such as "uid 501". The resolver is not asked when the body has a name.
std::optional<std::string> describeUser(
    std::optional<std::string_view> name, std::optional<std::uint32_t> uid, const UserResolver& users)
{
    if (name && !name->empty())
        return std::string(*name);
    if (!uid)
        return std::nullopt;
    if (auto known = users.name(*uid))
        return known;
    return fmt::format("uid {}", *uid);
}

namespace {

// Types the dispatch does not name (newer eslogger versions add types): the
// string members become rows under their raw keys and members that are maps
// with a "path" become paths, all in key order.
void decodeGeneric(ESEvent& event, const JSONObject& body, const UserResolver& users)
{
    // Reused per worker thread: sorting the members allocates nothing once
    // the buffer has grown. The views die with this call's document.
    thread_local std::vector<JSONMember> members;
    // Entries left by the previous call view a document that may be gone, so they are dropped
    // before anything reads the buffer; clearing keeps its capacity.
    members.clear();
    for (const auto member : body)
        members.push_back(member);
    // A stable sort keeps members with equal keys in document order, so the output does not vary
    // between runs.
    std::stable_sort(members.begin(), members.end(),
        [](const JSONMember& a, const JSONMember& b) { return a.key < b.key; });
    BodyDecoder decoder(event, body, users);
    for (const auto& member : members) {
        if (auto object = member.value.object(); object && object->contains("path")) {
            if (auto path = file(member.value)) {
                event.paths.push_back(std::move(*path));
                // A member taken as a path gets no row as well. Members that are neither such maps
                // nor non-empty strings, numbers for instance, leave no trace.
                continue;
            }
        }
        if (auto text = member.value.string())
            decoder.add(member.key, *text);
    }
}

} // namespace

void decodeBody(ESEvent& event, const JSONObject& body, const UserResolver& users)
{
    // A null function means the type is not in the dispatch table; a known type never reaches the
    // generic decoding.
    if (const BodyFunction decodeType = bodyDecoderFor(event.type)) {
        BodyDecoder decoder(event, body, users);
        decodeType(decoder);
        return;
    }
    decodeGeneric(event, body, users);
}

} // namespace ESParser
