/*
 * Turns alerts into a JSON text and back, and keeps that text in a file on disk. Saving goes from
 * write through encode, which lays out one object per alert by hand, to AtomicFile. Loading goes
 * from read through decode, where a small reader checks one object key by key and stops at the
 * first that does not fit, so a file is taken whole or refused with a reason. Whatever encode
 * emits has to stay acceptable to that reader, dates and kind names included. A file that cannot
 * be used can be moved out of the way under a stamped name by setAside. No state is shared between
 * calls.
 */
#include "Alerts/MonitorAlert.h"

#include "Model/JSONString.h"
#include "Support/AtomicFile.h"
#include "Support/SiblingPath.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

Severity MonitorAlert::severity() const
{
    // The raw number is kept as it was read, since the reader takes any 64-bit integer. One
    // outside 0 to 4, say 7, counts as high here and is still written back as 7.
    if (severityRaw < 0 || severityRaw > 4)
        return Severity::high;
    return static_cast<Severity>(severityRaw);
}

// The two names are what the file stores, and kindFromName must accept exactly these. A kind added
// here needs its own case there, or saved files no longer load.
std::string_view kindName(MonitorAlert::Kind kind)
{
    return kind == MonitorAlert::Kind::monitor ? "monitor" : "finding";
}

std::optional<MonitorAlert::Kind> kindFromName(std::string_view name)
{
    if (name == "finding")
        return MonitorAlert::Kind::finding;
    if (name == "monitor")
        return MonitorAlert::Kind::monitor;
    // An unknown name is not mapped to a default: alertFromJson refuses the record, and with it
    // the file.
    return std::nullopt;
}

namespace {

void combineAlertHash(std::size_t& seed, std::size_t value)
{
    // The shifted seed makes the result depend on the order of the calls, so two fields that swap
    // their values normally give another hash.
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

template <typename T> void combineValue(std::size_t& seed, const T& value)
{
    combineAlertHash(seed, std::hash<T>{}(value));
}

void combineOptional(std::size_t& seed, const std::optional<std::string>& value)
{
    // Presence is mixed in before the text, so that no value and an empty string take different
    // paths: the first mixes in one number, the second two.
    combineAlertHash(seed, value.has_value());
    if (value)
        combineValue(seed, *value);
}

} // namespace

// Equal alerts must hash alike, so a field that equality ignores must not be mixed in here. The
// order of the steps is part of the result.
std::size_t std::hash<MonitorAlert>::operator()(const MonitorAlert& alert) const noexcept
{
    std::size_t seed = 0;
    combineValue(seed, alert.id);
    combineAlertHash(seed, static_cast<std::size_t>(alert.kind));
    combineValue(seed, alert.key);
    combineValue(seed, alert.eventTime.time_since_epoch().count());
    combineValue(seed, alert.raisedAt.time_since_epoch().count());
    combineValue(seed, alert.severityRaw);
    combineValue(seed, alert.rule);
    combineValue(seed, alert.category);
    combineOptional(seed, alert.technique);
    combineValue(seed, alert.summary);
    combineValue(seed, alert.explanation);
    combineValue(seed, alert.user);
    combineOptional(seed, alert.process);
    // The count goes in before the lines, so the hash also depends on where the list ends and not
    // just on the run of strings.
    combineAlertHash(seed, alert.evidence.size());
    for (const auto& line : alert.evidence)
        combineValue(seed, line);
    combineAlertHash(seed, alert.acknowledged);
    return seed;
}

namespace AlertsFile {

namespace {

using Json = nlohmann::json;

// Seconds that still fit a TimePoint's nanoseconds (years 1677 to 2262).
constexpr std::int64_t kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000;

// Reads exactly `count` decimal digits from `at`, or gives nothing: signs and spaces are refused.
// The caller must have checked that the text is long enough, as no bound is tested here. "07" goes
// 0, then 0 * 10 + 7 = 7.
std::optional<int> dateDigits(std::string_view text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// One record, pretty-printed at the array's indentation. Written by hand
// rather than through a JSON tree: for a full file of 1000 alerts the
// library's indenting writer took 75 ms, this one about 2 ms.
// One alert as a JSON object, its keys in declaration order or sorted.
void appendAlert(std::string& out, const MonitorAlert& alert, KeyOrder order)
{
    // Each member's value as JSON text; the order of this list is the file's.
    struct Member {
        // A view is enough for the name because the names are string literals; the value is built
        // per alert and must be owned.
        std::string_view name;
        std::string value;
    };
    auto quoted = [](std::string_view value) { return jsonString(value); };
    std::vector<Member> members;
    // Fifteen is the count with both optional members present, so the list never reallocates.
    members.reserve(15);
    members.push_back({"id", quoted(alert.id.text())});
    members.push_back({"kind", quoted(kindName(alert.kind))});
    members.push_back({"key", quoted(alert.key)});
    members.push_back({"eventTime", quoted(formatDate(alert.eventTime))});
    members.push_back({"raisedAt", quoted(formatDate(alert.raisedAt))});
    members.push_back({"severityRaw", std::to_string(alert.severityRaw)});
    members.push_back({"rule", quoted(alert.rule)});
    members.push_back({"category", quoted(alert.category)});
    // No value means no key at all rather than a null; optionalString reads the absence back as no
    // value.
    if (alert.technique)
        members.push_back({"technique", quoted(*alert.technique)});
    members.push_back({"summary", quoted(alert.summary)});
    members.push_back({"explanation", quoted(alert.explanation)});
    members.push_back({"user", quoted(alert.user)});
    if (alert.process)
        members.push_back({"process", quoted(*alert.process)});
    std::string evidence;
    // An empty list stays on one line. Otherwise each string gets its own line at six spaces, two
    // deeper than the member names, and the closing bracket lines up with them.
    if (alert.evidence.empty()) {
        evidence = "[]";
    } else {
        evidence = "[\n";
        for (std::size_t i = 0; i < alert.evidence.size(); ++i) {
            evidence += "      ";
            appendJSONString(evidence, alert.evidence[i]);
            evidence += i + 1 < alert.evidence.size() ? ",\n" : "\n";
        }
        evidence += "    ]";
    }
    members.push_back({"evidence", std::move(evidence)});
    members.push_back({"acknowledged", alert.acknowledged ? "true" : "false"});
    // Plain byte order of the names, so "eventTime" comes before "evidence". The names are
    // distinct, so an unstable sort still gives one fixed order.
    if (order == KeyOrder::sorted)
        std::sort(
            members.begin(), members.end(), [](const Member& a, const Member& b) { return a.name < b.name; });

    out += "  {\n";
    for (std::size_t i = 0; i < members.size(); ++i) {
        out += "    \"";
        out += members[i].name;
        out += "\": ";
        out += members[i].value;
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
    // Neither a comma nor a line break follows, because only encode knows whether another alert
    // comes next.
    out += "  }";
}

// Reads one record; on failure says which key was wrong.
class RecordReader {
public:
    // Both arguments are held by reference and must outlive the reader.
    RecordReader(const Json& object, std::string& error)
        : m_object(object)
        , m_error(error)
    { }

    // The typed readers share one contract: true with `out` set, or false with the error naming
    // the key. That lets alertFromJson chain them with &&.
    bool string(const char* key, std::string& out)
    {
        const Json* value = find(key);
        if (!value)
            return missing(key);
        if (!value->is_string())
            return wrong(key, "a string");
        out = value->get_ref<const std::string&>();
        return true;
    }

    // Absent and null both mean no value.
    bool optionalString(const char* key, std::optional<std::string>& out)
    {
        const Json* value = find(key);
        if (!value || value->is_null()) {
            out.reset();
            return true;
        }
        if (!value->is_string())
            return wrong(key, "a string");
        out = value->get_ref<const std::string&>();
        return true;
    }

    bool date(const char* key, TimePoint& out)
    {
        std::string text;
        // A missing key or a value that is not a string has already been reported by string(), so
        // its message is kept.
        if (!string(key, text))
            return false;
        const auto time = parseDate(text);
        if (!time)
            return wrong(key, "an internet date-time with whole seconds");
        out = *time;
        return true;
    }

    bool integer(const char* key, std::int64_t& out)
    {
        const Json* value = find(key);
        if (!value)
            return missing(key);
        // The library calls unsigned numbers integers too, and its parser stores literals without
        // a minus sign as unsigned. So -1 is taken here, while 3 goes to the next branch.
        if (value->is_number_integer() && !value->is_number_unsigned()) {
            out = value->get<std::int64_t>();
            return true;
        }
        if (value->is_number_unsigned()) {
            const auto u = value->get<std::uint64_t>();
            // Values from 2^63 up would turn negative in the cast, so they are refused.
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return wrong(key, "a 64-bit integer");
            out = static_cast<std::int64_t>(u);
            return true;
        }
        // Whole numbers written in another form count as integers: 2.0 and 2e0 both give 2, while
        // 2.5 falls through to the error. The range is tested before the cast, which is undefined
        // for a double that does not fit.
        if (value->is_number_float()) {
            const double d = value->get<double>();
            // 2^63 is exact as a double; the upper bound is exclusive.
            if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0
                && d < 9223372036854775808.0) {
                out = static_cast<std::int64_t>(d);
                return true;
            }
        }
        return wrong(key, "a 64-bit integer");
    }

    bool boolean(const char* key, bool& out)
    {
        const Json* value = find(key);
        if (!value)
            return missing(key);
        if (!value->is_boolean())
            return wrong(key, "true or false");
        out = value->get<bool>();
        return true;
    }

    bool strings(const char* key, std::vector<std::string>& out)
    {
        const Json* value = find(key);
        if (!value)
            return missing(key);
        if (!value->is_array())
            return wrong(key, "an array of strings");
        // From here on `out` is changed even if a later item is refused, so a caller must not use
        // it after a failure.
        out.clear();
        out.reserve(value->size());
        for (const auto& item : *value) {
            if (!item.is_string())
                return wrong(key, "an array of strings");
            out.push_back(item.get_ref<const std::string&>());
        }
        return true;
    }

    // Returns false so that a check can report and leave in one statement; public because
    // alertFromJson has checks of its own.
    bool fail(std::string message)
    {
        m_error = std::move(message);
        return false;
    }

private:
    // The pointer leads into the parsed document and is valid as long as that is. Null means the
    // key is absent, which differs from a key holding a JSON null.
    const Json* find(const char* key) const
    {
        const auto it = m_object.find(key);
        return it == m_object.end() ? nullptr : &*it;
    }
    bool missing(const char* key) { return fail(fmt::format("\"{}\" is missing", key)); }
    bool wrong(const char* key, const char* what) { return fail(fmt::format("\"{}\" is not {}", key, what)); }

    const Json& m_object;
    std::string& m_error;
};

// Fills `alert` as it goes, so after a failure it may be half set and has to be dropped, as decode
// does. Keys it does not know are ignored.
bool alertFromJson(const Json& object, MonitorAlert& alert, std::string& error)
{
    if (!object.is_object())
        return RecordReader(object, error).fail("not an object");
    RecordReader read(object, error);
    std::string id;
    std::string kind;
    if (!read.string("id", id))
        return false;
    const auto uuid = parseUuid(id);
    if (!uuid)
        return read.fail("\"id\" is not a UUID");
    alert.id = *uuid;
    if (!read.string("kind", kind))
        return false;
    const auto parsedKind = kindFromName(kind);
    if (!parsedKind)
        return read.fail("\"kind\" is neither \"finding\" nor \"monitor\"");
    alert.kind = *parsedKind;
    // The chain stops at the first failure, so the error names the first bad key in this order,
    // whatever the order in the file.
    return read.string("key", alert.key) && read.date("eventTime", alert.eventTime)
        && read.date("raisedAt", alert.raisedAt) && read.integer("severityRaw", alert.severityRaw)
        && read.string("rule", alert.rule) && read.string("category", alert.category)
        && read.optionalString("technique", alert.technique) && read.string("summary", alert.summary)
        && read.string("explanation", alert.explanation) && read.string("user", alert.user)
        && read.optionalString("process", alert.process) && read.strings("evidence", alert.evidence)
        && read.boolean("acknowledged", alert.acknowledged);
}

std::string errorText(int error)
{
    return std::strerror(error);
}

} // namespace

std::string formatDate(TimePoint time)
{
    using namespace std::chrono;
    // Rounds down, also before 1970: half a second before the epoch becomes 1969-12-31T23:59:59Z,
    // and the time of day below never goes negative. The fraction is lost, so a time read back is
    // the start of its second.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
        clock.minutes().count(), clock.seconds().count());
}

// Accepts what formatDate writes and the same form with a numeric offset. Fractions of a second,
// lower-case letters and a leap second of 60 are refused.
std::optional<TimePoint> parseDate(std::string_view text)
{
    using namespace std::chrono;
    // "YYYY-MM-DDTHH:MM:SS" then "Z" or "+hh:mm" / "-hh:mm".
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    // The length test above makes these fixed positions valid to read.
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const auto y = dateDigits(text, 0, 4);
    const auto mo = dateDigits(text, 5, 2);
    const auto d = dateDigits(text, 8, 2);
    const auto h = dateDigits(text, 11, 2);
    const auto mi = dateDigits(text, 14, 2);
    const auto s = dateDigits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    std::int64_t offset = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z')
            return std::nullopt;
    } else {
        const char sign = text[19];
        const auto oh = dateDigits(text, 20, 2);
        const auto om = dateDigits(text, 23, 2);
        if ((sign != '+' && sign != '-') || text[22] != ':' || !oh || !om || *oh > 23 || *om > 59)
            return std::nullopt;
        // Seconds the written clock is ahead of UTC: "+02:00" gives 7200, "-01:30" gives -5400.
        offset = (*oh * 3600 + *om * 60) * (sign == '-' ? -1 : 1);
    }
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // The digits alone allow days that do not exist, such as 2023-02-30; the calendar check
    // refuses them.
    if (!date.ok())
        return std::nullopt;
    // The offset is subtracted to get UTC: 12:00:00+02:00 is 43200 - 7200 = 36000 seconds into the
    // day, which is 10:00:00Z.
    const std::int64_t seconds = static_cast<std::int64_t>(sys_days{date}.time_since_epoch().count()) * 86400
        + *h * 3600 + *mi * 60 + *s - offset;
    // Four digits reach years that nanoseconds in 64 bits cannot hold; without this test a date in
    // the year 9999 would overflow in the conversion below.
    if (seconds > kMaxSeconds || seconds < -kMaxSeconds)
        return std::nullopt;
    return TimePoint{std::chrono::seconds{seconds}};
}

// Lays the alerts out in the order given, with no line break after the closing bracket. No alerts
// give "[]", which decode reads back as an empty list.
std::string encode(std::span<const MonitorAlert> alerts, KeyOrder order)
{
    if (alerts.empty())
        return "[]";
    // Growing a multi-megabyte string step by step spent most of the time
    // copying and faulting in pages; the texts plus the fixed layout is a
    // close upper bound unless many characters need escaping.
    std::size_t estimate = 2;
    for (const auto& alert : alerts) {
        estimate += 420 + alert.key.size() + alert.rule.size() + alert.category.size() + alert.summary.size()
            + alert.explanation.size() + alert.user.size() + alert.technique.value_or("").size()
            + alert.process.value_or("").size();
        // Ten is the layout around one evidence line: six spaces, two quotes, a comma and a line
        // break.
        for (const auto& line : alert.evidence)
            estimate += line.size() + 10;
    }
    std::string out;
    // A sixteenth is added for escaped characters: an estimate of 16,000 reserves 17,000. A text
    // that needs more still grows as usual.
    out.reserve(estimate + estimate / 16);
    out += "[\n";
    for (std::size_t i = 0; i < alerts.size(); ++i) {
        appendAlert(out, alerts[i], order);
        out += i + 1 < alerts.size() ? ",\n" : "\n";
    }
    out += "]";
    return out;
}

// All or nothing: one bad alert refuses the whole list. An empty list is a result, so test the
// optional and not its size. `error` may be null and is left alone on success.
std::optional<std::vector<MonitorAlert>> decode(std::string_view json, std::string* error)
{
    std::string reason;
    try {
        // With exceptions switched off, a syntax error gives a discarded value, as does empty
        // input. The catch below is for what can still be thrown, such as running out of memory.
        const Json root = Json::parse(json.begin(), json.end(), nullptr, false);
        if (root.is_discarded()) {
            reason = "it is not JSON";
        } else if (!root.is_array()) {
            reason = "it is not a JSON array";
        } else {
            std::vector<MonitorAlert> alerts;
            alerts.reserve(root.size());
            for (std::size_t i = 0; i < root.size(); ++i) {
                MonitorAlert alert;
                std::string why;
                if (!alertFromJson(root[i], alert, why)) {
                    // Counted from 1 for the reader of the message: a fault in root[1] is told as
                    // "alert 2".
                    reason = fmt::format("alert {}: {}", i + 1, why);
                    break;
                }
                alerts.push_back(std::move(alert));
            }
            // An empty reason is the sign that the loop ran to its end; a refused alert always
            // leaves a text here.
            if (reason.empty())
                return alerts;
        }
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (error)
        *error = std::move(reason);
    return std::nullopt;
}

ReadResult read(const std::string& path)
{
    ReadResult result;
    // Without O_NONBLOCK, opening a FIFO waits for a writer for ever; the
    // kind is checked on the open descriptor, so nothing can swap it in
    // between. For a regular file the flag changes nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A file that does not exist is told apart from one that is there but cannot be opened.
        result.status = errno == ENOENT ? ReadResult::Status::missing : ReadResult::Status::unreadable;
        result.error = errorText(errno);
        return result;
    }
    std::string bytes;
    struct stat info { };
    // Failures are collected here instead of returned at once, so that the descriptor is closed in
    // one place. The number is saved before close, which may change errno.
    int failure = 0;
    if (::fstat(fd, &info) != 0) {
        failure = errno;
    } else if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        result.status = ReadResult::Status::unreadable;
        result.notRegular = true;
        // Opening a folder for reading succeeds, so it is caught here and gets the system's own
        // wording.
        result.error = S_ISDIR(info.st_mode) ? errorText(EISDIR) : "not a regular file";
        return result;
    } else {
        // The size is just a hint for the buffer. The loop reads until the end, so a file that
        // grew or shrank meanwhile is read as it is.
        bytes.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            // A signal interrupted the call before any byte was read; it is simply repeated.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failure = errno;
                break;
            }
            if (got == 0)
                break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    // What was read before the failure is dropped: a cut-off text would be reported as bad JSON
    // rather than as a read error.
    if (failure != 0) {
        result.status = ReadResult::Status::unreadable;
        result.error = errorText(failure);
        return result;
    }
    auto alerts = decode(bytes, &result.error);
    if (!alerts) {
        result.status = ReadResult::Status::undecodable;
        return result;
    }
    result.status = ReadResult::Status::loaded;
    result.alerts = std::move(*alerts);
    return result;
}

// The failures met here come back as whole sentences; the outcome of the file write itself is
// passed on as AtomicFile gives it.
std::optional<std::string> write(const std::string& path, std::span<const MonitorAlert> alerts)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent, and creating a folder with an empty name would fail.
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        // The error code is tested and not the return value, which is also false when the folder
        // already exists.
        if (ec)
            return fmt::format(
                "Couldn't create the folder \u201c{}\u201d: {}.", parent.string(), ec.message());
    }
    std::string bytes;
    // The text is complete before the file is touched, so a failure to encode leaves the earlier
    // file as it was.
    try {
        bytes = encode(alerts);
    } catch (const std::bad_alloc&) {
        return "Couldn't encode the alerts: not enough memory.";
    } catch (const std::exception& e) {
        return fmt::format("Couldn't encode the alerts: {}.", e.what());
    }
    // Mode 0600 lets only the owner read and write.
    return AtomicFile::write(path, bytes, 0600);
}

// Renames the file beside itself and returns the new path. Nothing is overwritten: a name already
// taken leads to the next one.
std::optional<std::string> setAside(const std::string& path, TimePoint now, std::string* error)
{
    using namespace std::chrono;
    struct stat info { };
    // lstat does not follow links, so a link that points to a folder is not taken for one; the
    // link itself is what gets renamed.
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        // Only a file is ever moved: the path may name any folder.
        if (error)
            *error = fmt::format("Couldn't rename \u201c{}\u201d: it is a folder.", path);
        return std::nullopt;
    }
    const auto seconds = floor<std::chrono::seconds>(now);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    // UTC without colons or dashes inside the stamp: 5 March 2024, 07:09:01 gives
    // ".unreadable-20240305T070901Z".
    const std::string stamp = fmt::format(".unreadable-{:04}{:02}{:02}T{:02}{:02}{:02}Z",
        static_cast<int>(date.year()), static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        clock.hours().count(), clock.minutes().count(), clock.seconds().count());
    // Starts as "name taken" so that the loop is entered. It goes on only while that is the
    // failure, trying the stamp, then "-2" up to "-100"; any other error ends it at once.
    int failure = EEXIST;
    for (int attempt = 1; attempt <= 100 && failure == EEXIST; ++attempt) {
        // A long name is cut so the stamped one still fits: a name the file
        // system refuses would leave the unreadable file in the way of every save.
        const std::string target
            = SiblingPath::withSuffix(path, attempt == 1 ? stamp : fmt::format("{}-{}", stamp, attempt));
        failure = 0;
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        failure = errno;
        if (failure == EINVAL || failure == ENOSYS) {
            // A file system without no-replace renames: a hard link fails
            // on an existing name just the same.
            if (::link(path.c_str(), target.c_str()) == 0) {
                ::unlink(path.c_str());
                // The new name is made before the old one is removed, so the contents have a name
                // throughout.
                return target;
            }
            // The link's own error replaces the rename's, so a taken name is retried here too.
            failure = errno;
        }
    }
    // A file that has vanished gives an empty text, which lets the caller tell it from a rename
    // that was refused.
    if (error)
        *error = failure == ENOENT
            ? std::string()
            : fmt::format("Couldn't rename \u201c{}\u201d: {}.", path, errorText(failure));
    return std::nullopt;
}

} // namespace AlertsFile
