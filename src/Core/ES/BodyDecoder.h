#pragma once

#include "ES/ESParser.h"
#include "ES/JSONValue.h"
#include "Model/ESEvent.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class UserResolver;

// The context a body decoder works in: the event being decoded (its envelope
// and acting process already set) and the type's body object.
//
// A family decoder is a plain function `void decodeX(BodyDecoder& d)` listed
// in BodyDispatch.cpp. It reads the body only through the typed readers below
// (or `d.body` directly), writes the event's type-specific fields through
// `d.event`, adds rows with `add` (empty or absent values add nothing) or
// `always` (the rows a type always has, empty ones too) and
// paths with `path`/`addPath`. It leaves `detail` empty when its type has no
// detail of its own; the envelope decoder then shows the first path.
//
// Runs on a parser worker thread, one event at a time; holds no state between
// events. Views returned by the readers point into the parser's document and
// die with it, so copy what the event keeps.
class BodyDecoder {
public:
    BodyDecoder(ESEvent& event, const JSONObject& body, const UserResolver& users)
        : event(event)
        , body(body)
        , users(users)
    { }

    ESEvent& event;
    const JSONObject body;
    const UserResolver& users; // names the uids a body carries

    // Appends the row when the value is present and not empty. Rows keep call order.
    void add(std::string_view label, std::optional<std::string_view> value);
    // Appends the row whatever its value, an empty one included: the rows a
    // type always has, which detections and screens find by label.
    void always(std::string_view label, std::string_view value);
    // "yes"/"no" row when the boolean is present; nothing otherwise.
    void addYesNo(std::string_view label, std::optional<bool> value);
    // Appends the path that ESParser::file reads from the value (an empty one included).
    void path(const std::optional<JSONValue>& value);
    // Appends the path when present.
    void addPath(std::optional<std::string> value);
    // "?" without a process, else "<name> (<pid>)" with "?" for an empty name.
    static std::string targetLabel(const ESProcessInfo* process);
    // "0x" and the low 32 bits in lower-case hex: flags and device numbers.
    static std::string hex32(std::int64_t value);
    // A copy the event may keep of a view into the document.
    static std::optional<std::string> owned(std::optional<std::string_view> text)
    {
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }
    // The common part of every Open Directory body: instigator, error_code
    // outcome, then the rows "Node" and "Database".
    void odCommon();

    // Readers of the body's keys (absent when missing, null or mistyped).
    std::optional<JSONValue> value(std::string_view key) const { return body.value(key); }
    std::optional<JSONObject> dict(std::string_view key) const { return body.dict(key); }
    std::optional<std::string_view> string(std::string_view key) const { return body.string(key); }
    std::optional<std::int64_t> int64(std::string_view key) const { return body.int64(key); }
    std::optional<std::uint64_t> uint64(std::string_view key) const { return body.uint64(key); }
    std::optional<std::int32_t> int32(std::string_view key) const { return body.int32(key); }
    std::optional<std::uint32_t> uint32(std::string_view key) const { return body.uint32(key); }
    std::optional<bool> boolean(std::string_view key) const { return body.boolean(key); }
    // ESParser::file of the key's value.
    std::optional<std::string> file(std::string_view key) const;
    // ESParser::process of the key's map.
    std::optional<ESProcessInfo> process(std::string_view key) const;
    // A copy of the key's string, for the event's own fields.
    std::optional<std::string> text(std::string_view key) const;
    // ESParser::uid of the key's value.
    std::optional<std::uint32_t> uid(std::string_view key) const;

    // A list of strings: its string elements in order, others skipped; empty
    // when the key is missing or not a list.
    std::vector<SharedText> strings(std::string_view key) const;
    static std::vector<SharedText> strings(const std::optional<JSONObject>& map, std::string_view key);
    // A list of maps, read the same way.
    std::vector<JSONObject> maps(std::string_view key) const;
    static std::vector<JSONObject> maps(const std::optional<JSONObject>& map, std::string_view key);

    // The first entry of `paths`, or "" when there is none.
    std::string firstPath() const;
    // Every entry of `paths` joined by the separator.
    std::string joinedPaths(std::string_view separator) const;
};

// Joins texts with a separator ("a, b").
std::string joinStrings(std::span<const SharedText> parts, std::string_view separator);
