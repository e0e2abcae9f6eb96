/*
 * Turns raw numbers from a capture into readable text through fixed tables. Signals and error
 * numbers index their tables directly, so a position in the table is the number itself, and a
 * range check comes before each lookup. Code-signing flags are a bit set instead, matched bit by
 * bit against a list. A number or bit without a name still shows up numerically, so no input makes
 * these functions fail.
 */
#include "ES/Formatters.h"

#include <fmt/format.h>

#include <array>

namespace {

// Indexed by signal number, so the order must not change: slot 0 is a filler that puts SIGHUP at 1
// and SIGKILL at 9. Numbers differ between systems; SIGBUS is 10 here but 7 on Linux x86.
constexpr std::array<std::string_view, 32> kSignalNames = {
    "",
    "SIGHUP",
    "SIGINT",
    "SIGQUIT",
    "SIGILL",
    "SIGTRAP",
    "SIGABRT",
    "SIGEMT",
    "SIGFPE",
    "SIGKILL",
    "SIGBUS",
    "SIGSEGV",
    "SIGSYS",
    "SIGPIPE",
    "SIGALRM",
    "SIGTERM",
    "SIGURG",
    "SIGSTOP",
    "SIGTSTP",
    "SIGCONT",
    "SIGCHLD",
    "SIGTTIN",
    "SIGTTOU",
    "SIGIO",
    "SIGXCPU",
    "SIGXFSZ",
    "SIGVTALRM",
    "SIGPROF",
    "SIGWINCH",
    "SIGINFO",
    "SIGUSR1",
    "SIGUSR2",
};

// One bit per entry, in the order in which descriptions list the names. The bits 0x40, 0x80,
// 0x40000 and 0x80000 have no entry; when set, they show only in the hexadecimal number.
constexpr CSFlags::Flag kFlags[] = {
    {0x1, "valid"},
    {0x2, "adhoc"},
    {0x4, "get-task-allow"},
    {0x8, "installer"},
    {0x10, "forced-lv"},
    {0x20, "invalid-allowed"},
    {0x100, "hard"},
    {0x200, "kill"},
    {0x400, "check-expiration"},
    {0x800, "restrict"},
    {0x1000, "enforcement"},
    {0x2000, "require-lv"},
    {0x4000, "entitlements-validated"},
    {0x8000, "nvram-unrestricted"},
    {0x10000, "runtime"},
    {0x20000, "linker-signed"},
    {0x100000, "exec-set-hard"},
    {0x200000, "exec-set-kill"},
    {0x400000, "exec-set-enforcement"},
    {0x800000, "exec-inherit-sip"},
    {0x1000000, "killed"},
    {0x2000000, "dyld-platform"},
    {0x4000000, "platform-binary"},
    {0x8000000, "platform-path"},
    {0x10000000, "debugged"},
    {0x20000000, "signed"},
    {0x40000000, "dev-code"},
    {0x80000000, "datavault-controller"},
};
// Breaks the build when an entry is added or dropped, so the count stated in the header cannot
// drift from the table unnoticed.
static_assert(std::size(kFlags) == 28);

// strerror texts of macOS (xnu's errno numbering, 1–106).
constexpr std::array<std::string_view, 107> kMacErrors = {
    "",
    "Operation not permitted",
    "No such file or directory",
    "No such process",
    "Interrupted system call",
    "Input/output error",
    "Device not configured",
    "Argument list too long",
    "Exec format error",
    "Bad file descriptor",
    "No child processes",
    "Resource deadlock avoided",
    "Cannot allocate memory",
    "Permission denied",
    "Bad address",
    "Block device required",
    "Resource busy",
    "File exists",
    "Cross-device link",
    "Operation not supported by device",
    "Not a directory",
    "Is a directory",
    "Invalid argument",
    "Too many open files in system",
    "Too many open files",
    "Inappropriate ioctl for device",
    "Text file busy",
    "File too large",
    "No space left on device",
    "Illegal seek",
    "Read-only file system",
    "Too many links",
    "Broken pipe",
    "Numerical argument out of domain",
    "Result too large",
    "Resource temporarily unavailable",
    "Operation now in progress",
    "Operation already in progress",
    "Socket operation on non-socket",
    "Destination address required",
    "Message too long",
    "Protocol wrong type for socket",
    "Protocol not available",
    "Protocol not supported",
    "Socket type not supported",
    "Operation not supported",
    "Protocol family not supported",
    "Address family not supported by protocol family",
    "Address already in use",
    "Can't assign requested address",
    "Network is down",
    "Network is unreachable",
    "Network dropped connection on reset",
    "Software caused connection abort",
    "Connection reset by peer",
    "No buffer space available",
    "Socket is already connected",
    "Socket is not connected",
    "Can't send after socket shutdown",
    "Too many references: can't splice",
    "Operation timed out",
    "Connection refused",
    "Too many levels of symbolic links",
    "File name too long",
    "Host is down",
    "No route to host",
    "Directory not empty",
    "Too many processes",
    "Too many users",
    "Disc quota exceeded",
    "Stale NFS file handle",
    "Too many levels of remote in path",
    "RPC struct is bad",
    "RPC version wrong",
    "RPC prog. not avail",
    "Program version wrong",
    "Bad procedure for program",
    "No locks available",
    "Function not implemented",
    "Inappropriate file type or format",
    "Authentication error",
    "Need authenticator",
    "Device power is off",
    "Device error",
    "Value too large to be stored in data type",
    "Bad executable (or shared library)",
    "Bad CPU type in executable",
    "Shared library version mismatch",
    "Malformed Mach-o file",
    "Operation canceled",
    "Identifier removed",
    "No message of desired type",
    "Illegal byte sequence",
    "Attribute not found",
    "Bad message",
    "EMULTIHOP (Reserved)",
    "No message available on STREAM",
    "ENOLINK (Reserved)",
    "No STREAM resources",
    "Not a STREAM",
    "Protocol error",
    "STREAM ioctl timeout",
    "Operation not supported on socket",
    "Policy not found",
    "State not recoverable",
    "Previous owner died",
    "Interface output queue is full",
};

} // namespace

std::string Signals::name(std::int64_t number)
{
    // The check runs on the signed 64-bit value before the cast, so a negative number cannot turn
    // into a huge index. Zero is kept out too and gives "signal 0" instead of the empty filler.
    if (number >= 1 && number <= 31)
        return std::string(kSignalNames[static_cast<std::size_t>(number)]);
    return fmt::format("signal {}", number);
}

std::span<const CSFlags::Flag> CSFlags::table()
{
    // The span points at a constant table with static storage, so it stays valid for the whole run
    // and the caller owns nothing.
    return kFlags;
}

std::string CSFlags::describe(std::uint32_t flags)
{
    // The number is padded to eight digits and always written, which keeps unnamed bits visible.
    std::string text = fmt::format("0x{:08x}", flags);
    bool first = true;
    // For 0x10002 the loop meets "adhoc" first and opens the parenthesis, then adds "runtime"
    // after a comma, giving "0x00010002 (adhoc, runtime)".
    for (const Flag& flag : kFlags) {
        if ((flags & flag.bit) == 0)
            continue;
        text += first ? " (" : ", ";
        text += flag.name;
        first = false;
    }
    // `first` is still true when no named bit matched; then no parenthesis was opened and none may
    // be closed, so 0x40 gives just "0x00000040".
    if (!first)
        text += ')';
    return text;
}

std::string errnoName(std::int64_t code)
{
    // Zero is answered before the lookup because slot 0 of the table is an empty filler.
    if (code == 0)
        return "success";
    // The table size is cast to signed so that the comparison stays signed. The last index is 106,
    // so 107 falls through to "error 107", as negative codes do. Code 35 gives "Resource
    // temporarily unavailable (35)", whereas Linux uses 11 for that error, which is why the host's
    // own strerror would mislead here.
    if (code > 0 && code < static_cast<std::int64_t>(kMacErrors.size()))
        return fmt::format("{} ({})", kMacErrors[static_cast<std::size_t>(code)], code);
    return fmt::format("error {}", code);
}
