// The eslogger line format of the sample: the envelope, the process object,
// the audit token and the file object. Keys are written in a fixed order so
// that every run gives the same bytes; the reader does not depend on it.

#include "Sample/SampleGenerator.h"

namespace SampleIncident {

namespace {

// The stat fields that vary with the kind of file; fileJSON writes the others itself.
struct StatValues {
    std::int64_t mode;
    std::int64_t uid;
    std::int64_t size;
    std::int64_t blocks;
};

// The modes are decimal: 33188 is octal 100644, 16877 is 40755, 33261 is 100755 and 8592 is 20620.
// The size argument counts for regular files only.
StatValues statValues(FileKind kind, bool platformOwner, std::int64_t size)
{
    switch (kind) {
    case FileKind::regular:
        // Blocks are 512-byte units, rounded up: 612 bytes give (612 + 511) / 512 = 2 blocks, and
        // an empty file gives 0.
        return {33188, 501, size, (size + 511) / 512};
    case FileKind::directory:
        return {16877, 501, 0, 0};
    case FileKind::executable:
        // A fixed size for every executable; 352 is 180000 / 512 rounded up, so change the two
        // numbers together.
        return {33261, platformOwner ? 0 : 501, 180000, 352};
    case FileKind::terminal:
        return {8592, 501, 0, 0};
    }
    return {0, 0, 0, 0};
}

} // namespace

// Formats t once per distinct instant, because one event needs the same text for its own time and
// for four times in each file object. The cache is written from a const method, so one Generator
// must not be used by two threads at once. The returned reference shows a later time once t has
// moved and now() is called again.
const std::string& Generator::now() const
{
    if (m_nowFor != t) {
        m_nowText = iso(t);
        m_nowFor = t;
    }
    return m_nowText;
}

Json Generator::fileJSON(std::string_view path, FileKind kind, bool platformOwner, std::int64_t size) const
{
    const StatValues v = statValues(kind, platformOwner, size);
    const std::string& time = now();
    return Json::object({
        {"path", path},
        {"path_truncated", false},
        {"stat",
            Json::object({
                {"st_dev", 16777232},
                {"st_ino", stableHash(path) % 90000000},
                {"st_mode", v.mode},
                {"st_nlink", 1},
                {"st_uid", v.uid},
                {"st_gid", 20},
                {"st_rdev", 0},
                {"st_size", v.size},
                {"st_blocks", v.blocks},
                {"st_blksize", 4096},
                {"st_flags", 0},
                {"st_gen", 0},
                {"st_atimespec", time},
                {"st_mtimespec", time},
                {"st_ctimespec", time},
                {"st_birthtimespec", time},
            })},
    });
}

// With uid 0 the effective group becomes 0 while the real group stays: a root process with gid 20
// shows rgid 20 and egid 0.
Json Generator::token(const Proc& p) const
{
    return Json::object({
        {"pid", p.pid},
        {"pidversion", p.pv},
        {"ruid", p.uid},
        {"euid", p.uid},
        {"rgid", p.gid},
        {"egid", p.uid == 0 ? 0u : p.gid},
        {"auid", p.auid},
        {"asid", p.asid},
    });
}

// Serialises p as it stands at this call. The file times inside come from now(), so the same
// process serialised after a tick gives different text.
Json Generator::procJSON(const Proc& p) const
{
    // The first match wins: a platform binary is 1 even if it had a team ID, a team ID gives 3,
    // other code with signing flags gives 10, and no flags leave 0.
    int category = 0;
    if (p.platform)
        category = 1;
    else if (p.teamID)
        category = 3;
    else if (p.flags != 0)
        category = 10;

    return Json::object({
        {"audit_token", token(p)},
        {"parent_audit_token",
            Json::object({
                {"pid", p.ppid},
                {"pidversion", p.parentPV},
                {"ruid", 0},
                {"euid", 0},
                {"rgid", 0},
                {"egid", 0},
                {"auid", p.auid},
                {"asid", p.asid},
            })},
        {"responsible_audit_token",
            Json::object({
                {"pid", p.responsible.value_or(p.pid)},
                {"pidversion", 0},
                {"ruid", p.uid},
                {"euid", p.uid},
                {"rgid", 20},
                {"egid", 20},
                {"auid", p.auid},
                {"asid", p.asid},
            })},
        {"ppid", p.ppid},
        {"original_ppid", p.ppid},
        {"group_id", p.pid},
        {"session_id", p.asid >= 1 ? p.pid : 1},
        {"codesigning_flags", p.flags},
        {"is_platform_binary", p.platform},
        {"is_es_client", p.esClient},
        {"cdhash", p.flags != 0 ? cdhash(p.path) : std::string(40, '0')},
        {"signing_id", p.signingID},
        {"team_id", p.teamID},
        {"executable", fileJSON(p.path, FileKind::executable, p.platform)},
        {"tty", p.tty ? fileJSON(*p.tty, FileKind::terminal) : Json(nullptr)},
        {"start_time", iso(p.start)},
        {"cs_validation_category", category},
    });
}

// Appends one event line with p as the acting process. It advances seq but not t, so two calls
// without a tick between them share a timestamp and are ordered by sequence number alone.
void Generator::emit(const Proc& p, std::string_view name, std::int64_t type, const Json& body)
{
    // Taken once, so that seq_num and global_seq_num agree.
    const std::uint64_t number = seq;
    ++seq;

    const Json line = Json::object({
        {"schema_version", 1},
        {"version", 8},
        {"mach_time", machTime(t)},
        {"time", now()},
        {"event_type", type},
        {"action_type", 1},
        {"action",
            Json::object({{"result",
                Json::object({
                    {"result_type", 0},
                    {"result", Json::object({{"auth", 0}})},
                })}})},
        {"seq_num", number},
        {"global_seq_num", number},
        {"thread", Json::object({{"thread_id", threadID(p.pid)}})},
        {"deadline", 0},
        {"process", procJSON(p)},
        {"event", Json::object({{name, body}})},
    });
    output += line.text();
    output.push_back('\n');
}

} // namespace SampleIncident
