// The envelope every eslogger message shares, the process object, the time
// text and the file forms.

#include "ES/ESParser.h"
#include "ES/JSONValue.h"
#include "Support/Ascii.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>

namespace ESParser {

namespace {

const TimePoint kEpoch{};

// The number of the decimal digits at text[at, at + count); absent when any is not a digit.
std::optional<std::int64_t> digits(std::string_view text, std::size_t at, std::size_t count)
{
    std::int64_t value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!isAsciiDigit(text[i]))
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

// A number of the envelope or of a process object, by the bits it has at the
// field's width (-1 is 4294967295 as 32 bits), for an optional field: absent
// both when there is no number and when it lies beyond the width.
template <typename T> std::optional<T> fittedOrAbsent(const std::optional<JSONValue>& value)
{
    if (!value || !(value->isNumber() || value->isBool()))
        return std::nullopt;
    if constexpr (sizeof(T) == 4) {
        if (const auto bits = value->bits32())
            return static_cast<T>(*bits);
    } else {
        if (const auto bits = value->bits64())
            return static_cast<T>(*bits);
    }
    return std::nullopt;
}

// The same for a field that always has a value: `missing` when there is no
// number (key missing, null, another kind), `unknown` when the number lies
// beyond the width. A wrapped value would name another process or user, and
// a default of 0 would name root, so neither stands for a number out of range.
template <typename T> T fitted(const std::optional<JSONValue>& value, T missing, T unknown)
{
    if (!value || !(value->isNumber() || value->isBool()))
        return missing;
    return fittedOrAbsent<T>(value).value_or(unknown);
}

// A number as the capture wrote it, near enough to be recognised: an
// integer's decimal digits, a real in its shortest form.
std::string numberAsWritten(const JSONValue& value)
{
    const simdjson::dom::element element = value.element();
    std::int64_t integer = 0;
    std::uint64_t natural = 0;
    double real = 0;
    if (element.is_int64() && element.get(integer) == simdjson::SUCCESS)
        return std::to_string(integer);
    if (element.is_uint64() && element.get(natural) == simdjson::SUCCESS)
        return std::to_string(natural);
    if (element.get(real) == simdjson::SUCCESS)
        return fmt::format("{}", real);
    return "?";
}

// The members of an audit token, unread, in the kernel's order. eslogger
// writes it as an object with named members, or on some macOS releases as
// the kernel's eight integers in that order. A missing member (or a short
// array) stays absent.
enum TokenMember : unsigned { kAuid, kEuid, kEgid, kRuid, kRgid, kPid, kAsid, kPidVersion, kTokenMembers };

class AuditToken {
public:
    std::optional<JSONValue> operator[](TokenMember member) const
    {
        if (((m_present >> member) & 1) == 0)
            return std::nullopt;
        return JSONValue(m_members[member]);
    }
    // The first member of a repeated key wins, as with the keyed readers.
    void take(TokenMember member, const JSONValue& value)
    {
        if (((m_present >> member) & 1) != 0)
            return;
        m_members[member] = value.element();
        m_present |= 1u << member;
    }

private:
    // Plain elements and a mask: the token is read three times a process
    // object, and optionals of each would be copied around.
    std::array<simdjson::dom::element, kTokenMembers> m_members;
    unsigned m_present = 0;
};

// The first member of a repeated key wins, as with the keyed readers.
void take(std::optional<JSONValue>& field, const JSONValue& value)
{
    if (!field)
        field = value;
}

// Fills `token` from `value`; false when it is neither an object nor an array.
bool readAuditToken(const std::optional<JSONValue>& value, AuditToken& token)
{
    if (!value)
        return false;
    if (const auto object = value->object()) {
        // One pass over the members instead of eight key searches.
        for (const auto member : *object) {
            const std::string_view key = member.key;
            if (key.size() == 4) {
                if (key == "ruid")
                    token.take(kRuid, member.value);
                else if (key == "euid")
                    token.take(kEuid, member.value);
                else if (key == "auid")
                    token.take(kAuid, member.value);
                else if (key == "rgid")
                    token.take(kRgid, member.value);
                else if (key == "egid")
                    token.take(kEgid, member.value);
                else if (key == "asid")
                    token.take(kAsid, member.value);
            } else if (key == "pid") {
                token.take(kPid, member.value);
            } else if (key == "pidversion") {
                token.take(kPidVersion, member.value);
            }
        }
        return true;
    }
    const auto array = value->array();
    if (!array)
        return false;
    unsigned index = 0;
    for (const JSONValue element : *array) {
        if (index == kTokenMembers)
            break;
        token.take(static_cast<TokenMember>(index++), element);
    }
    return true;
}

// The members of a process object that a record reads, unread, found in one
// pass instead of a key search each (a process object has about sixteen).
struct ProcessMembers {
    std::optional<JSONValue> auditToken;
    std::optional<JSONValue> responsibleAuditToken;
    std::optional<JSONValue> parentAuditToken;
    std::optional<JSONValue> ppid;
    std::optional<JSONValue> originalPPID;
    std::optional<JSONValue> groupID;
    std::optional<JSONValue> sessionID;
    std::optional<JSONValue> codesigningFlags;
    std::optional<JSONValue> isPlatformBinary;
    std::optional<JSONValue> isESClient;
    std::optional<JSONValue> cdhash;
    std::optional<JSONValue> signingID;
    std::optional<JSONValue> teamID;
    std::optional<JSONValue> executable;
    std::optional<JSONValue> tty;
    std::optional<JSONValue> startTime;
};

ProcessMembers processMembers(const JSONObject& object)
{
    ProcessMembers members;
    for (const auto member : object) {
        const std::string_view key = member.key;
        const JSONValue& v = member.value;
        switch (key.size()) {
        case 3:
            if (key == "tty")
                take(members.tty, v);
            break;
        case 4:
            if (key == "ppid")
                take(members.ppid, v);
            break;
        case 6:
            if (key == "cdhash")
                take(members.cdhash, v);
            break;
        case 7:
            if (key == "team_id")
                take(members.teamID, v);
            break;
        case 8:
            if (key == "group_id")
                take(members.groupID, v);
            break;
        case 10:
            if (key == "session_id")
                take(members.sessionID, v);
            else if (key == "signing_id")
                take(members.signingID, v);
            else if (key == "executable")
                take(members.executable, v);
            else if (key == "start_time")
                take(members.startTime, v);
            break;
        case 11:
            if (key == "audit_token")
                take(members.auditToken, v);
            break;
        case 12:
            if (key == "is_es_client")
                take(members.isESClient, v);
            break;
        case 13:
            if (key == "original_ppid")
                take(members.originalPPID, v);
            break;
        case 17:
            if (key == "codesigning_flags")
                take(members.codesigningFlags, v);
            break;
        case 18:
            if (key == "is_platform_binary")
                take(members.isPlatformBinary, v);
            else if (key == "parent_audit_token")
                take(members.parentAuditToken, v);
            break;
        case 23:
            if (key == "responsible_audit_token")
                take(members.responsibleAuditToken, v);
            break;
        default:
            break;
        }
    }
    return members;
}

std::optional<std::string_view> stringOf(const std::optional<JSONValue>& value)
{
    return value ? value->string() : std::nullopt;
}

// A time text that reads as a date and time, but one further from 1970 than
// a TimePoint reaches.
struct TimeReading {
    std::optional<TimePoint> time;
    bool outOfRange = false;
};

TimeReading readTime(std::string_view text);

} // namespace

std::optional<TimePoint> parseTime(std::string_view text)
{
    return readTime(text).time;
}

namespace {

TimeReading readTime(std::string_view text)
{
    if (text.size() < 19)
        return {};
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return {};

    // Up to nine fraction digits are whole nanoseconds, read exactly. Longer
    // fractions are summed as a double and rounded to the nearest
    // nanosecond; for nine digits or fewer that sum lies far within half a
    // nanosecond of their value, so the two ways agree there.
    std::size_t at = 19;
    std::int64_t nanos = 0;
    if (at < text.size() && text[at] == '.') {
        const std::size_t first = ++at;
        while (at < text.size() && isAsciiDigit(text[at]))
            ++at;
        const std::size_t count = at - first;
        if (count <= 9) {
            for (std::size_t i = first; i < at; ++i)
                nanos = nanos * 10 + (text[i] - '0');
            for (std::size_t i = count; i < 9; ++i)
                nanos *= 10;
        } else {
            double fraction = 0;
            double scale = 0.1;
            for (std::size_t i = first; i < at; ++i) {
                fraction += (text[i] - '0') * scale;
                scale /= 10;
            }
            // The fraction is below 1, so the rounded count is at most one second.
            nanos = static_cast<std::int64_t>(std::llround(fraction * 1e9));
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
    // has no time rather than an overflowed one.
    constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 2;
    if (seconds > kMaxSeconds || seconds < -kMaxSeconds)
        return {std::nullopt, true};
    return {kEpoch + std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos), false};
}

} // namespace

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
    const ProcessMembers members = processMembers(*object);
    // A missing id is 0 (auid: unset); one beyond 32 bits is unknown: unset
    // for pids (kept as read beside), 0 for versions, unset for user and
    // group ids, never root or the kernel.
    if (AuditToken token; readAuditToken(members.auditToken, token)) {
        const std::optional<JSONValue> pid = token[kPid];
        info.pid = fitted<std::int32_t>(pid, 0, kUnsetPID);
        if (pid && (pid->isNumber() || pid->isBool()) && !fittedOrAbsent<std::int32_t>(pid))
            info.pidAsRead = numberAsWritten(*pid);
        info.pidversion = fitted<std::int32_t>(token[kPidVersion], 0, 0);
        info.ruid = fitted<std::uint32_t>(token[kRuid], 0, kUnsetID);
        info.euid = fitted<std::uint32_t>(token[kEuid], 0, kUnsetID);
        info.auid = fitted<std::uint32_t>(token[kAuid], kUnsetID, kUnsetID);
        info.rgid = fitted<std::uint32_t>(token[kRgid], 0, kUnsetID);
        info.egid = fitted<std::uint32_t>(token[kEgid], 0, kUnsetID);
        info.asid = fitted<std::int32_t>(token[kAsid], 0, 0);
    }
    info.ppid = fitted<std::int32_t>(members.ppid, 0, kUnsetPID);
    info.originalPPID = fitted<std::int32_t>(members.originalPPID, info.ppid, kUnsetPID);
    info.groupID = fitted<std::int32_t>(members.groupID, 0, 0);
    info.sessionID = fitted<std::int32_t>(members.sessionID, 0, 0);
    info.csFlags = fitted<std::uint32_t>(members.codesigningFlags, 0, 0);
    info.isPlatform
        = (members.isPlatformBinary ? members.isPlatformBinary->boolean() : std::nullopt).value_or(false);
    info.isESClient = (members.isESClient ? members.isESClient->boolean() : std::nullopt).value_or(false);
    if (auto text = stringOf(members.cdhash))
        info.cdhash.emplace(*text);
    if (auto text = stringOf(members.signingID))
        info.signingID.emplace(*text);
    if (auto text = stringOf(members.teamID); text && !text->empty())
        info.teamID.emplace(*text);
    if (auto path = file(members.executable))
        info.path = std::move(*path);
    info.tty = file(members.tty);
    if (auto text = stringOf(members.startTime))
        info.startTime = parseTime(*text);
    if (AuditToken token; readAuditToken(members.responsibleAuditToken, token))
        info.responsiblePID = fittedOrAbsent<std::int32_t>(token[kPid]);
    if (AuditToken token; readAuditToken(members.parentAuditToken, token)) {
        info.parentPID = fittedOrAbsent<std::int32_t>(token[kPid]);
        info.parentPIDVersion = fittedOrAbsent<std::int32_t>(token[kPidVersion]);
    }
    return info;
}

bool decodeInto(ESEvent& event, const JSONObject& object, SharedBytes raw, EventID id, SourceID source,
    const UserResolver& users, std::string_view* issue)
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
    event.type = body->key;
    const TimeReading time = readTime(object.string("time").value_or(std::string_view()));
    event.time = time.time.value_or(kEpoch);
    if (issue)
        *issue = time.outOfRange ? kTimeOutOfRange : std::string_view();
    event.raw = std::move(raw);

    event.typeNumber = fittedOrAbsent<std::int64_t>(object.value("event_type"));
    event.version = fitted<std::int64_t>(object.value("version"), 0, 0);
    event.schemaVersion = fitted<std::int64_t>(object.value("schema_version"), 0, 0);
    event.seqNum = fitted<std::uint64_t>(object.value("seq_num"), 0, 0);
    event.globalSeqNum = fitted<std::uint64_t>(object.value("global_seq_num"), 0, 0);
    if (auto thread = object.dict("thread"))
        event.threadID = fittedOrAbsent<std::uint64_t>(thread->value("thread_id"));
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
