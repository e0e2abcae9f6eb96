// The envelope every eslogger message shares, the process object, the time
// text and the file forms.

#include "ES/ESParser.h"

#include <array>
#include <cmath>
#include <limits>

namespace ESParser {

namespace {

const TimePoint kEpoch{};

bool isDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

// The number of the decimal digits at text[at, at + count); absent when any is not a digit.
std::optional<std::int64_t> digits(std::string_view text, std::size_t at, std::size_t count)
{
    std::int64_t value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a proleptic Gregorian date, for any month: months
// outside 1–12 roll into neighbouring years, as timegm normalises them.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    const std::int64_t monthIndex = month - 1;
    year += floorDiv(monthIndex, 12);
    const std::int64_t m = monthIndex - floorDiv(monthIndex, 12) * 12 + 1; // 1…12
    year -= m <= 2;
    const std::int64_t era = floorDiv(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5; // from March 1st
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468 + (day - 1);
}

// A number (or boolean) equal to 0: the authorisation action. A fraction
// such as 0.5 is not 0, even though the integer readers cut it to 0.
bool isZero(const std::optional<JSONValue>& value)
{
    if (!value)
        return false;
    double number = 0;
    if (value->element().get(number) == simdjson::SUCCESS && value->element().is_double())
        return number == 0.0;
    return value->checkedInt64() == 0;
}

// The fields of an audit token. eslogger writes it as an object with named
// members, or on some macOS releases as the kernel's eight integers in their
// fixed order: auid, euid, egid, ruid, rgid, pid, asid, pidversion. A missing
// member (or a short array) leaves the field absent.
struct AuditToken {
    std::optional<std::int32_t> pid;
    std::optional<std::int32_t> pidversion;
    std::optional<std::uint32_t> ruid;
    std::optional<std::uint32_t> euid;
    std::optional<std::uint32_t> auid;
    std::optional<std::uint32_t> rgid;
    std::optional<std::uint32_t> egid;
    std::optional<std::int32_t> asid;
};

std::optional<AuditToken> auditToken(const JSONObject& process, std::string_view key)
{
    const auto value = process.value(key);
    if (!value)
        return std::nullopt;
    if (const auto token = value->object()) {
        // One pass over the members instead of eight key searches; the first
        // member of a repeated key wins, as with the keyed readers.
        AuditToken fields;
        std::uint8_t seen = 0;
        const auto take = [&seen](auto& field, unsigned bit, auto read) {
            if (seen & (1u << bit))
                return;
            seen |= static_cast<std::uint8_t>(1u << bit);
            field = read;
        };
        for (const auto member : *token) {
            const JSONValue& v = member.value;
            if (member.key == "pid")
                take(fields.pid, 0, v.checkedInt32());
            else if (member.key == "pidversion")
                take(fields.pidversion, 1, v.checkedInt32());
            else if (member.key == "ruid")
                take(fields.ruid, 2, v.checkedUint32());
            else if (member.key == "euid")
                take(fields.euid, 3, v.checkedUint32());
            else if (member.key == "auid")
                take(fields.auid, 4, v.checkedUint32());
            else if (member.key == "rgid")
                take(fields.rgid, 5, v.checkedUint32());
            else if (member.key == "egid")
                take(fields.egid, 6, v.checkedUint32());
            else if (member.key == "asid")
                take(fields.asid, 7, v.checkedInt32());
        }
        return fields;
    }
    const auto array = value->array();
    if (!array)
        return std::nullopt;
    std::array<std::optional<JSONValue>, 8> slots;
    std::size_t index = 0;
    for (const JSONValue element : *array) {
        if (index == slots.size())
            break;
        slots[index++] = element;
    }
    const auto u32 = [&](std::size_t i) { return slots[i] ? slots[i]->checkedUint32() : std::nullopt; };
    const auto i32 = [&](std::size_t i) { return slots[i] ? slots[i]->checkedInt32() : std::nullopt; };
    return AuditToken{i32(5), i32(7), u32(3), u32(1), u32(0), u32(4), u32(2), i32(6)};
}

} // namespace

std::optional<TimePoint> parseTime(std::string_view text)
{
    if (text.size() < 19)
        return std::nullopt;
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;

    std::size_t at = 19;
    double fraction = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        double scale = 0.1;
        while (at < text.size() && isDigit(text[at])) {
            fraction += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
    }

    std::int64_t offsetSeconds = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-') && text.size() - at >= 6) {
        const auto hours = digits(text, at + 1, 2);
        const auto minutes = digits(text, at + 4, 2);
        if (hours && minutes)
            offsetSeconds = (text[at] == '+' ? 1 : -1) * (*hours * 3600 + *minutes * 60);
    }

    const std::int64_t seconds
        = daysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
    // Nanoseconds in 64 bits reach about 292 years either side of 1970; an
    // instant beyond that (a year such as 0001 or 9999) cannot be held and
    // reads as unparsable rather than overflowing.
    constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 2;
    if (seconds > kMaxSeconds || seconds < -kMaxSeconds)
        return std::nullopt;
    // The fraction is below 1, so the rounded count is at most one second.
    const auto nanos = static_cast<std::int64_t>(std::llround(fraction * 1e9));
    return kEpoch + std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos);
}

std::optional<std::string> file(const std::optional<JSONValue>& value)
{
    // A file nested in "file" members is followed iteratively; the document's
    // depth is bounded by the JSON parser anyway.
    std::optional<JSONValue> current = value;
    while (current) {
        if (auto text = current->string())
            return std::string(*text);
        auto object = current->object();
        if (!object)
            return std::nullopt;
        if (auto path = object->string("path"))
            return std::string(*path);
        if (auto path = object->string("file_path"))
            return std::string(*path);
        current = object->value("file");
    }
    return std::nullopt;
}

std::optional<std::string> file(const JSONObject& object)
{
    if (auto path = object.string("path"))
        return std::string(*path);
    if (auto path = object.string("file_path"))
        return std::string(*path);
    return file(object.value("file"));
}

std::optional<ESProcessInfo> process(const std::optional<JSONObject>& object)
{
    if (!object)
        return std::nullopt;
    ESProcessInfo info;
    if (const auto token = auditToken(*object, "audit_token")) {
        info.pid = token->pid.value_or(0);
        info.pidversion = token->pidversion.value_or(0);
        info.ruid = token->ruid.value_or(0);
        info.euid = token->euid.value_or(0);
        info.auid = token->auid.value_or(kUnsetID);
        info.rgid = token->rgid.value_or(0);
        info.egid = token->egid.value_or(0);
        info.asid = token->asid.value_or(0);
    }
    info.ppid = object->checkedInt32("ppid").value_or(0);
    info.originalPPID = object->checkedInt32("original_ppid").value_or(info.ppid);
    info.groupID = object->checkedInt32("group_id").value_or(0);
    info.sessionID = object->checkedInt32("session_id").value_or(0);
    info.csFlags = object->checkedUint32("codesigning_flags").value_or(0);
    info.isPlatform = object->boolean("is_platform_binary").value_or(false);
    info.isESClient = object->boolean("is_es_client").value_or(false);
    if (auto text = object->string("cdhash"))
        info.cdhash.emplace(*text);
    if (auto text = object->string("signing_id"))
        info.signingID.emplace(*text);
    if (auto text = object->string("team_id"); text && !text->empty())
        info.teamID.emplace(*text);
    if (auto path = file(object->value("executable")))
        info.path = std::move(*path);
    info.tty = file(object->value("tty"));
    if (auto text = object->string("start_time"))
        info.startTime = parseTime(*text);
    if (const auto token = auditToken(*object, "responsible_audit_token"))
        info.responsiblePID = token->pid;
    if (const auto token = auditToken(*object, "parent_audit_token")) {
        info.parentPID = token->pid;
        info.parentPIDVersion = token->pidversion;
    }
    return info;
}

bool decodeInto(ESEvent& event, const JSONObject& object, SharedBytes raw, EventID id, SourceID source,
    const UserResolver& users)
{
    const auto envelope = object.dict("event");
    if (!envelope)
        return false;
    // eslogger writes exactly one member here; the first object member wins.
    std::optional<JSONMember> body;
    for (const auto member : *envelope) {
        if (member.value.isObject()) {
            body = member;
            break;
        }
    }
    if (!body)
        return false;

    event.id = id;
    event.source = source;
    event.type.assign(body->key);
    const auto time = object.string("time");
    event.time = (time ? parseTime(*time) : std::nullopt).value_or(kEpoch);
    event.raw = std::move(raw);

    event.typeNumber = object.checkedInt64("event_type");
    event.version = object.checkedInt64("version").value_or(0);
    event.schemaVersion = object.checkedInt64("schema_version").value_or(0);
    event.seqNum = object.checkedUint64("seq_num").value_or(0);
    event.globalSeqNum = object.checkedUint64("global_seq_num").value_or(0);
    if (auto thread = object.dict("thread"))
        event.threadID = thread->checkedUint64("thread_id");
    event.isAuth = isZero(object.value("action_type"));
    if (auto acting = process(object.dict("process")))
        event.process = std::move(*acting);

    decodeBody(event, *body->value.object(), users);

    if (event.detail.empty() && !event.paths.empty())
        event.detail = event.paths.front();
    return true;
}

std::optional<ESEvent> decode(
    const JSONObject& object, SharedBytes raw, EventID id, SourceID source, const UserResolver& users)
{
    ESEvent event;
    if (!decodeInto(event, object, std::move(raw), id, source, users))
        return std::nullopt;
    return event;
}

} // namespace ESParser
