/*
 * Turns a compile-time table of event types into a searchable catalogue and answers which event
 * names each preset selects. The constructor copies each table row into an owning record, derives
 * its display title, and only then builds two indexes of pointers into the finished record list.
 * Lookups by name or notify number go through those indexes, while listing a category scans the
 * records in table order. Presets are separate lists of names that nothing here checks against the
 * table, so a renamed row must also be renamed in them. The catalogue and the combined verbose
 * list are built on first use and kept in function-local statics, which keeps the pointers, views
 * and spans handed out usable afterwards.
 */
#include "ES/ESCatalog.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace {

// A table entry made only of views and integers, so the whole table can be constexpr. The
// constructor copies the text into std::string members, and the views themselves point at string
// literals.
struct Row {
    // The lookup key, matched exactly and with case. It is also the source of the display title,
    // so changing it changes both.
    std::string_view name;
    std::int64_t notify;
    // 0 is a real number here (exec has it), which is why absence is marked by -1 and tested with
    // a sign check, not with a test for zero.
    std::int64_t auth; // -1: the type has no authorisation variant
    // Set for each row by itself and not implied by its position: cs_invalidated stands among the
    // process rows but belongs to security.
    ESCategory category;
    std::string_view summary;
};

using C = ESCategory;

// Table order: process rows up to proc_suspend_resume, cs_invalidated, the
// other process rows, then file, memory, auth, account, security, system, ipc.
constexpr Row kRows[] = {
    {"exec", 9, 0, C::process, "A process replaced its image with a new executable (execve / posix_spawn)."},
    {"fork", 11, -1, C::process, "A process created a child process (fork)."},
    {"exit", 15, -1, C::process, "A process exited (exit, or termination by a signal)."},
    {"signal", 31, 7, C::process, "A process sent a signal to another process (kill)."},
    {"get_task", 16, 87, C::process,
        "A process obtained another process's task control port (task_for_pid and similar)."},
    {"get_task_read", 101, 100, C::process,
        "A process obtained another process's task read port (task_read_for_pid)."},
    {"get_task_inspect", 102, -1, C::process, "A process obtained another process's task inspect port."},
    {"get_task_name", 95, -1, C::process,
        "A process obtained another process's task name port (task_name_for_pid)."},
    {"trace", 96, -1, C::process, "A process attached to another process for debugging (ptrace)."},
    {"remote_thread_create", 97, -1, C::process,
        "A process created a thread inside another process (thread_create_running)."},
    {"proc_check", 86, 85, C::process,
        "A process asked for information about another process (proc_info and similar)."},
    {"proc_suspend_resume", 93, 92, C::process,
        "A process suspended, resumed or shut down the sockets of another process (pid_suspend / "
        "pid_resume)."},
    {"cs_invalidated", 94, -1, C::security, "A process's code signature became invalid while it ran."},
    {"setuid", 103, -1, C::process, "A process changed its user id (setuid)."},
    {"setgid", 104, -1, C::process, "A process changed its group id (setgid)."},
    {"seteuid", 105, -1, C::process, "A process changed its effective user id (seteuid)."},
    {"setegid", 106, -1, C::process, "A process changed its effective group id (setegid)."},
    {"setreuid", 107, -1, C::process, "A process changed its real and effective user ids (setreuid)."},
    {"setregid", 108, -1, C::process, "A process changed its real and effective group ids (setregid)."},
    {"chdir", 51, 50, C::process, "A process changed its working directory (chdir)."},
    {"chroot", 57, 56, C::process, "A process changed its root directory (chroot)."},
    {"pty_grant", 83, -1, C::process, "A pseudo-terminal was granted to a process (grantpt)."},
    {"pty_close", 84, -1, C::process, "A pseudo-terminal was closed."},

    {"open", 10, 1, C::file, "A file was opened (open)."},
    {"close", 12, -1, C::file, "A file was closed (with a flag for whether it was modified)."},
    {"create", 13, 44, C::file, "A file, directory or link was created (open with O_CREAT, mkdir, symlink)."},
    {"write", 33, -1, C::file, "A process wrote to a file (write)."},
    {"rename", 25, 6, C::file, "A file was renamed or moved (rename)."},
    {"unlink", 32, 8, C::file, "A file or directory was deleted (unlink, rmdir)."},
    {"link", 19, 42, C::file, "A hard link to a file was created (link)."},
    {"truncate", 41, 40, C::file, "A file was truncated to a new length (truncate)."},
    {"clone", 61, 60, C::file, "A file was cloned to a new copy-on-write file (clonefile)."},
    {"copyfile", 110, 109, C::file, "A file was copied with the kernel's copy call (copyfile)."},
    {"exchangedata", 14, 80, C::file, "The contents of two files were swapped (exchangedata)."},
    {"setmode", 29, 48, C::file, "A file's permission bits were changed (chmod)."},
    {"setowner", 30, 49, C::file, "A file's owner or group was changed (chown)."},
    {"setflags", 28, 47, C::file, "A file's flags were changed (chflags)."},
    {"setacl", 82, 81, C::file, "A file's access control list was changed (acl_set_file)."},
    {"setextattr", 27, 46, C::file, "An extended attribute of a file was set (setxattr)."},
    {"deleteextattr", 70, 69, C::file, "An extended attribute was removed from a file (removexattr)."},
    {"getextattr", 64, 63, C::file, "An extended attribute of a file was read (getxattr)."},
    {"listextattr", 66, 65, C::file, "The extended attribute names of a file were listed (listxattr)."},
    {"setattrlist", 26, 45, C::file, "Attributes of a file were set (setattrlist)."},
    {"getattrlist", 53, 52, C::file, "Attributes of a file were read (getattrlist)."},
    {"utimes", 59, 58, C::file, "A file's access or modification times were changed (utimes)."},
    {"stat", 54, -1, C::file, "A file's metadata was read (stat)."},
    {"access", 55, -1, C::file, "A process checked its access rights to a file (access)."},
    {"lookup", 43, -1, C::file, "A path component was looked up in a directory during path resolution."},
    {"readlink", 39, 38, C::file, "The target of a symbolic link was read (readlink)."},
    {"readdir", 68, 67, C::file, "The entries of a directory were read (getdirentries)."},
    {"fsgetpath", 72, 71, C::file, "A path was looked up from a file-system id (fsgetpath)."},
    {"dup", 73, -1, C::file, "A file descriptor was duplicated (dup, dup2)."},
    {"fcntl", 62, 90, C::file, "A control operation was performed on an open file (fcntl)."},
    {"searchfs", 89, 88, C::file, "A volume was searched for files matching criteria (searchfs)."},
    {"file_provider_materialize", 35, 34, C::file,
        "A file provider made a cloud file's contents available locally."},
    {"file_provider_update", 37, 36, C::file, "A file provider updated a file with new contents."},

    {"mmap", 20, 3, C::memory, "A file was mapped into a process's memory (mmap)."},
    {"mprotect", 21, 4, C::memory, "The protection of a region of memory was changed (mprotect)."},

    {"authentication", 111, -1, C::auth,
        "A user authenticated (password, Touch ID, token or Apple Watch unlock)."},
    {"login_login", 122, -1, C::auth, "A user logged in through the login command (login)."},
    {"login_logout", 123, -1, C::auth, "A user logged out of a session started by the login command."},
    {"openssh_login", 120, -1, C::auth, "A user tried to log in over SSH (sshd)."},
    {"openssh_logout", 121, -1, C::auth, "A user logged out of an SSH session."},
    {"lw_session_login", 114, -1, C::auth, "A user logged in at the login window."},
    {"lw_session_logout", 115, -1, C::auth, "A user logged out of a login-window session."},
    {"lw_session_lock", 116, -1, C::auth, "A login-window session was locked (screen lock)."},
    {"lw_session_unlock", 117, -1, C::auth, "A login-window session was unlocked."},
    {"screensharing_attach", 118, -1, C::auth, "A screen-sharing session attached to the Mac."},
    {"screensharing_detach", 119, -1, C::auth, "A screen-sharing session detached from the Mac."},
    {"su", 128, -1, C::auth, "A user switched to another user with su."},
    {"sudo", 131, -1, C::auth, "A user ran a command as another user with sudo."},
    {"authorization_petition", 129, -1, C::auth, "A process asked the authorization service for rights."},
    {"authorization_judgement", 130, -1, C::auth,
        "The authorization service granted or denied requested rights."},

    {"od_create_user", 141, -1, C::account, "A user account was created in Open Directory."},
    {"od_create_group", 142, -1, C::account, "A group was created in Open Directory."},
    {"od_delete_user", 143, -1, C::account, "A user account was deleted from Open Directory."},
    {"od_delete_group", 144, -1, C::account, "A group was deleted from Open Directory."},
    {"od_group_add", 132, -1, C::account, "A member was added to a group."},
    {"od_group_remove", 133, -1, C::account, "A member was removed from a group."},
    {"od_group_set", 134, -1, C::account, "A group's membership was replaced."},
    {"od_modify_password", 135, -1, C::account, "An account's password was changed."},
    {"od_disable_user", 136, -1, C::account, "A user account was disabled."},
    {"od_enable_user", 137, -1, C::account, "A user account was enabled."},
    {"od_attribute_value_add", 138, -1, C::account,
        "A value was added to an attribute of a user or group record."},
    {"od_attribute_value_remove", 139, -1, C::account,
        "A value was removed from an attribute of a user or group record."},
    {"od_attribute_set", 140, -1, C::account, "An attribute of a user or group record was set."},

    {"btm_launch_item_add", 124, -1, C::security,
        "A background item (launch agent/daemon, login item) was registered."},
    {"btm_launch_item_remove", 125, -1, C::security,
        "A background item (launch agent/daemon, login item) was removed."},
    {"tcc_modify", 147, -1, C::security, "A privacy (TCC) permission was granted, changed or revoked."},
    {"gatekeeper_user_override", 146, -1, C::security, "A user overrode Gatekeeper to open a blocked file."},
    {"xp_malware_detected", 112, -1, C::security, "XProtect detected known malware."},
    {"xp_malware_remediated", 113, -1, C::security, "XProtect removed or neutralised known malware."},
    {"profile_add", 126, -1, C::security, "A configuration profile was installed."},
    {"profile_remove", 127, -1, C::security, "A configuration profile was removed."},

    {"kextload", 17, 2, C::system, "A kernel extension was loaded (kextload)."},
    {"kextunload", 18, -1, C::system, "A kernel extension was unloaded (kextunload)."},
    {"mount", 22, 5, C::system, "A file system was mounted (mount)."},
    {"unmount", 23, -1, C::system, "A file system was unmounted (unmount)."},
    {"remount", 99, 98, C::system, "A mounted file system was mounted again with new options."},
    {"settime", 75, 74, C::system, "The system clock was set (settimeofday, adjtime)."},
    {"iokit_open", 24, 91, C::system, "A process opened a connection to a kernel driver (IOServiceOpen)."},

    {"uipc_bind", 76, 77, C::ipc, "A UNIX domain socket was bound to a path (bind)."},
    {"uipc_connect", 78, 79, C::ipc, "A process connected to a UNIX domain socket (connect)."},
    {"xpc_connect", 145, 157, C::ipc, "A process connected to an XPC service."},
    {"bootstrap_check_in", 159, 158, C::ipc,
        "A service checked in with the bootstrap server to receive its Mach port."},
    {"bootstrap_look_up", 161, 160, C::ipc, "A process looked up a Mach service with the bootstrap server."},
};

// Adding or removing a row stops the build until this count is changed too. It counts rows only: a
// repeated name or number would still compile, and the constructor's indexing rules would then
// decide which row a lookup finds.
static_assert(std::size(kRows) == 106);

// Maps one piece of a type name to the text shown for it. The piece is compared whole, so "xp"
// does not match inside "xpc" and the order of the entries has no effect on the result.
struct Word {
    std::string_view piece;
    std::string_view shown;
};

// Pieces for which a capital first letter would give the wrong text: "od" would become "Od"
// instead of "OD". The set*id entries map to themselves to stay in lower case, as the call names
// are written. A piece not listed here is capitalised by appendCapitalised.
constexpr Word kTitleWords[] = {
    {"od", "OD"},
    {"tcc", "TCC"},
    {"btm", "BTM"},
    {"uipc", "UIPC"},
    {"xpc", "XPC"},
    {"xp", "XProtect"},
    {"lw", "Loginwindow"},
    {"iokit", "IOKit"},
    {"pty", "PTY"},
    {"cs", "Code signature"},
    {"openssh", "OpenSSH"},
    {"setuid", "setuid"},
    {"setgid", "setgid"},
    {"seteuid", "seteuid"},
    {"setegid", "setegid"},
    {"setreuid", "setreuid"},
    {"setregid", "setregid"},
};

// Appends the piece with its first code point upper-cased (full Unicode
// mapping, which may give several characters) and the rest unchanged.
void appendCapitalised(std::string& out, std::string_view piece)
{
    // The piece must not be empty: U8_NEXT reads its first byte without comparing the index with
    // the length. typeTitle meets this by skipping empty pieces.
    const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
    int32_t length = static_cast<int32_t>(piece.size());
    int32_t next = 0;
    UChar32 first = 0;
    // Moves `next` past the first code point, so it is also the offset where the unchanged rest
    // begins. Ill-formed input gives a negative `first`.
    U8_NEXT(bytes, next, length, first);
    if (first < 0) { // not valid UTF-8: leave the piece as it is
        out.append(piece);
        return;
    }
    // ASCII needs no ICU call. Only a to z are shifted: 'e' is 101, and 101 - 97 + 65 is 69, 'E'.
    // A digit or a capital goes through as it is.
    if (first < 0x80) {
        out.push_back(static_cast<char>(first >= 'a' && first <= 'z' ? first - 'a' + 'A' : first));
    } else {
        // Two units hold any code point, since one above U+FFFF takes a surrogate pair. The append
        // macro does no bounds check, so this size must not shrink.
        UChar source[2];
        int32_t sourceLength = 0;
        U16_APPEND_UNSAFE(source, sourceLength, first);
        // Upper-casing can lengthen the text: U+00DF (sharp s) becomes the two letters "SS". Eight
        // units leave room for such expansions of a single code point.
        UChar upper[8];
        UErrorCode status = U_ZERO_ERROR;
        // The empty locale name selects ICU's root rules, so the title does not depend on the
        // user's language. With Turkish rules, for example, "i" would get a dotted capital.
        int32_t upperLength = u_strToUpper(upper, 8, source, sourceLength, "", &status);
        // Large enough for whatever `upper` can hold: eight UTF-16 units need at most three bytes
        // each, 24 in all.
        char utf8[32];
        int32_t utf8Length = 0;
        // ICU functions return at once when the status already holds a failure, so a failed
        // upper-casing passes through this call and the one check below covers both steps.
        u_strToUTF8(utf8, sizeof utf8, &utf8Length, upper, upperLength, &status);
        // On failure the original bytes of the first code point are written, so the title loses
        // its capital but no text.
        if (U_FAILURE(status))
            out.append(piece.substr(0, static_cast<std::size_t>(next)));
        else
            out.append(utf8, static_cast<std::size_t>(utf8Length));
    }
    // Shared by the ASCII and ICU paths; each has written just the first code point by now.
    out.append(piece.substr(static_cast<std::size_t>(next)));
}

// Used alone as the essentials preset and again as the first part of the verbose one, so a name
// added here appears in both. It should then not be repeated in kVerboseExtra, because the two
// lists are joined without removing duplicates.
constexpr std::string_view kEssentials[] = {
    "exec",
    "fork",
    "exit",
    "create",
    "rename",
    "unlink",
    "setmode",
    "setowner",
    "deleteextattr",
    "setextattr",
    "signal",
    "get_task",
    "remote_thread_create",
    "trace",
    "proc_suspend_resume",
    "cs_invalidated",
    "authentication",
    "login_login",
    "openssh_login",
    "screensharing_attach",
    "lw_session_login",
    "su",
    "sudo",
    "od_create_user",
    "od_group_add",
    "od_modify_password",
    "od_attribute_set",
    "od_attribute_value_add",
    "btm_launch_item_add",
    "tcc_modify",
    "gatekeeper_user_override",
    "xp_malware_detected",
    "xp_malware_remediated",
    "profile_add",
    "kextload",
    "settime",
    "mount",
    "setuid",
    "seteuid",
};

// Only the names that verbose adds; none of them is in kEssentials. Even together they do not
// cover the catalogue: frequent reads such as stat, lookup and readdir are in neither list.
constexpr std::string_view kVerboseExtra[] = {
    "open",
    "close",
    "write",
    "truncate",
    "link",
    "clone",
    "copyfile",
    "setflags",
    "utimes",
    "mmap",
    "uipc_connect",
    "uipc_bind",
    "xpc_connect",
    "iokit_open",
    "unmount",
    "remount",
    "kextunload",
    "profile_remove",
    "btm_launch_item_remove",
    "authorization_petition",
    "authorization_judgement",
    "login_logout",
    "openssh_logout",
    "lw_session_logout",
    "lw_session_lock",
    "lw_session_unlock",
    "screensharing_detach",
    "od_create_group",
    "od_delete_user",
    "od_delete_group",
    "od_group_remove",
    "od_group_set",
    "od_disable_user",
    "od_enable_user",
    "od_attribute_value_remove",
    "setgid",
    "setegid",
    "setreuid",
    "setregid",
    "get_task_read",
    "pty_grant",
    "pty_close",
};

// A narrow subset: each of these names is also in kEssentials. The list is written out by itself,
// so a change to the essentials does not reach it.
constexpr std::string_view kProcesses[] = {
    "exec",
    "fork",
    "exit",
    "signal",
    "get_task",
    "trace",
    "remote_thread_create",
    "cs_invalidated",
};

// Starts with exec, fork and exit, so the process events come along with the file events. The
// reading types, such as open, stat and readlink, are left out.
constexpr std::string_view kFileChanges[] = {
    "exec",
    "fork",
    "exit",
    "create",
    "rename",
    "unlink",
    "write",
    "close",
    "truncate",
    "link",
    "clone",
    "copyfile",
    "setmode",
    "setowner",
    "setflags",
    "setextattr",
    "deleteextattr",
    "utimes",
};

// Also starts with exec, fork and exit. It pairs session starts with their ends, which the
// essentials leave out, and takes authorization_judgement without authorization_petition: the
// decision, not the request.
constexpr std::string_view kAccess[] = {
    "exec",
    "fork",
    "exit",
    "authentication",
    "login_login",
    "login_logout",
    "openssh_login",
    "openssh_logout",
    "lw_session_login",
    "lw_session_logout",
    "lw_session_lock",
    "lw_session_unlock",
    "screensharing_attach",
    "screensharing_detach",
    "su",
    "sudo",
    "authorization_judgement",
    "od_create_user",
    "od_delete_user",
    "od_group_add",
    "od_group_remove",
    "od_modify_password",
    "od_attribute_set",
    "tcc_modify",
};

// The verbose preset is the essentials followed by its own extra names.
const std::vector<std::string_view>& verboseEvents()
{
    // Built by the first call and then kept, with initialisation that is safe between threads.
    // presetEvents returns a span over this storage, so it must outlive the call; a local vector
    // would leave that span dangling.
    static const std::vector<std::string_view> events = [] {
        std::vector<std::string_view> all(std::begin(kEssentials), std::end(kEssentials));
        // Joins the 39 essentials and the 42 extra names into 81, with the essentials first.
        all.insert(all.end(), std::begin(kVerboseExtra), std::end(kVerboseExtra));
        return all;
    }();
    return events;
}

} // namespace

// The text form of a category, and the single source for both directions: categoryFromRaw compares
// against these strings, so a changed word changes what it accepts.
std::string_view rawValue(ESCategory category)
{
    switch (category) {
    case ESCategory::process:
        return "process";
    case ESCategory::file:
        return "file";
    case ESCategory::auth:
        return "auth";
    case ESCategory::account:
        return "account";
    case ESCategory::security:
        return "security";
    case ESCategory::system:
        return "system";
    case ESCategory::memory:
        return "memory";
    case ESCategory::ipc:
        return "ipc";
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return "system";
}

// Inverts rawValue by trying the categories in turn, so no second table has to be kept in step.
// The match is exact: "file" gives the file category, while "File" or an empty text gives nothing.
// A new category is found only once it is in kAllCategories.
std::optional<ESCategory> categoryFromRaw(std::string_view raw)
{
    for (ESCategory category : kAllCategories) {
        if (rawValue(category) == raw)
            return category;
    }
    return std::nullopt;
}

// "od_create_user" becomes "OD Create User", and "cs_invalidated" becomes "Code signature
// Invalidated". An empty name, or one made only of underscores, gives an empty title.
std::string typeTitle(std::string_view name)
{
    std::string title;
    // Only a hint that avoids most regrowth; a longer replacement, such as the one for "cs", can
    // still exceed it.
    title.reserve(name.size() + 8);
    std::size_t start = 0;
    // `start` may equal the size, after a trailing underscore or for an empty name. That last
    // round sees an empty piece, and `end + 1` then ends the loop.
    while (start <= name.size()) {
        std::size_t end = name.find('_', start);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view piece = name.substr(start, end - start);
        // Leading, trailing and doubled underscores produce empty pieces. Skipping them prevents
        // stray spaces and keeps appendCapitalised's precondition.
        if (!piece.empty()) {
            // The space goes before each piece but the first, so none is left at the end.
            if (!title.empty())
                title.push_back(' ');
            auto word = std::find_if(std::begin(kTitleWords), std::end(kTitleWords),
                [&](const Word& w) { return w.piece == piece; });
            if (word != std::end(kTitleWords))
                title.append(word->shown);
            else
                appendCapitalised(title, piece);
        }
        start = end + 1;
    }
    return title;
}

// Works in two passes, because the indexes store addresses of elements of `types`. The list has to
// be complete before the first address is taken, and adding or removing elements later could leave
// the indexes dangling.
ESCatalog::ESCatalog()
{
    types.reserve(std::size(kRows));
    for (const Row& row : kRows) {
        ESEventType type;
        type.name = std::string(row.name);
        type.notifyNumber = row.notify;
        // Leaves authNumber empty for -1. For exec the row's 0 is stored as a present value, so
        // readers must test whether the number exists, not whether it is zero.
        if (row.auth >= 0)
            type.authNumber = row.auth;
        type.category = row.category;
        type.summary = std::string(row.summary);
        // Computed here so that title() can return a reference without any work. The member is
        // private, and the catalogue sets it as a friend.
        type.m_title = typeTitle(row.name);
        types.push_back(std::move(type));
    }
    byName.reserve(types.size());
    byNotifyNumber.reserve(types.size());
    // Must iterate by reference: with a copy, the stored addresses would point at the loop
    // variable instead of the elements of `types`.
    for (const ESEventType& type : types) {
        byName.try_emplace(type.name, &type); // the first row of a name wins
        if (type.notifyNumber)
            byNotifyNumber.insert_or_assign(*type.notifyNumber, &type); // the last row wins
    }
}

const ESCatalog& ESCatalog::shared()
{
    // The constructor is private, so this is where the catalogue gets built. Pointers from find
    // and findNotify lead into this object and stay usable while it lives.
    static const ESCatalog catalog;
    return catalog;
}

const ESEventType* ESCatalog::find(std::string_view name) const
{
    // The transparent hash and comparison let the view be looked up directly, without building a
    // temporary std::string.
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

// Searches notify numbers only. 9 finds exec, but 7, the authorisation number of signal, finds
// nothing, so a null result does not prove that the number is unknown.
const ESEventType* ESCatalog::findNotify(std::int64_t number) const
{
    auto it = byNotifyNumber.find(number);
    return it == byNotifyNumber.end() ? nullptr : it->second;
}

// Never empty-handed: an unknown name gets a fixed sentence. The view points into the catalogue or
// at a literal, so the caller need not copy it while the catalogue lives.
std::string_view ESCatalog::summary(std::string_view name) const
{
    const ESEventType* type = find(name);
    return type ? std::string_view(type->summary) : "Event type not in this build's catalog.";
}

// Returns copies in table order, so the caller may sort or change them without touching the
// catalogue. Their addresses differ from the pointers that find returns.
std::vector<ESEventType> ESCatalog::typesIn(ESCategory category) const
{
    std::vector<ESEventType> rows;
    for (const ESEventType& type : types) {
        if (type.category == category)
            rows.push_back(type);
    }
    return rows;
}

std::string_view rawValue(ESPreset preset)
{
    switch (preset) {
    case ESPreset::essentials:
        return "Security essentials";
    case ESPreset::processes:
        return "Process lifecycle";
    case ESPreset::fileChanges:
        return "File changes";
    case ESPreset::access:
        return "Logins & privilege";
    case ESPreset::verbose:
        return "Verbose";
    }
    // Only a value outside the enumeration gets here. It is named like the verbose preset,
    // although presetEvents gives such a value no events.
    return "Verbose";
}

// Accepts exactly the strings of rawValue, including spaces, capitals and the ampersand: "Verbose"
// is found, "verbose" is not. Rewording a title therefore makes text saved under the old one
// unrecognised.
std::optional<ESPreset> presetFromRaw(std::string_view raw)
{
    for (ESPreset preset : kAllPresets) {
        if (rawValue(preset) == raw)
            return preset;
    }
    return std::nullopt;
}

// The span owns nothing. It views a constant array or the static verbose list, so it can be kept
// without a copy, and the names come in the order written in those lists.
std::span<const std::string_view> presetEvents(ESPreset preset)
{
    switch (preset) {
    case ESPreset::essentials:
        return kEssentials;
    case ESPreset::processes:
        return kProcesses;
    case ESPreset::fileChanges:
        return kFileChanges;
    case ESPreset::access:
        return kAccess;
    case ESPreset::verbose:
        return verboseEvents();
    }
    // A value outside the enumeration selects no events at all.
    return {};
}
