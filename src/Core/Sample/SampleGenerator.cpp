/*
 * Builds the events of the synthetic incident: processes that fork, run an image and exit, and the
 * file events they cause, each passed as a JSON body to emit. Nothing is really run or opened
 * here. spawn returns the new process as a plain value, which can then be the actor of later
 * events. tick and allocPID draw from one random source, so adding, dropping or reordering their
 * calls changes what follows. The hash, time and id helpers draw nothing and depend only on their
 * arguments.
 */
#include "Sample/SampleGenerator.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace SampleIncident {

void Sign::apply(Proc& image, std::string_view path) const
{
    // Each kind sets all four fields, so an image never keeps part of an earlier identity.
    switch (kind) {
    case Kind::developer:
        image.signingID = signingID;
        image.teamID = teamID;
        image.flags = kDeveloperFlags;
        image.platform = false;
        break;
    case Kind::adhoc:
        image.signingID = signingID;
        image.teamID.reset();
        image.flags = kAdhocFlags;
        image.platform = false;
        break;
    case Kind::platform: {
        // "/x/Disk Tool" becomes "com.apple.DiskTool": spaces are dropped, and the sign's own
        // signingID is not used.
        std::string id = "com.apple.";
        for (const char c : lastComponent(path))
            if (c != ' ')
                id.push_back(c);
        image.signingID = std::move(id);
        image.teamID.reset();
        image.flags = kPlatformFlags;
        image.platform = true;
        break;
    }
    case Kind::unsigned_:
        image.signingID.reset();
        image.teamID.reset();
        image.flags = 0;
        image.platform = false;
        break;
    }
}

// The shift leaves 53 bits, which a double holds exactly. A draw of 2^63 gives 2^52 * 2^-53 = 0.5;
// the largest result is 1 - 2^-53, so 1 is never reached.
double Generator::unit()
{
    // 2^-53: exact, so u is exact and only the clock's additions round.
    return static_cast<double>(draw() >> 11) * 0x1.0p-53;
}

void Generator::tick(double lo, double hi)
{
    const double u = unit();
    // Evaluated as written, product then sum, with no fused multiply-add
    // (-ffp-contract=off): the clock's bits are part of the output.
    const double product = (hi - lo) * u;
    // With lo 0.001 and hi 0.004, a unit of 0.5 moves the clock by 0.0025 s.
    const double seconds = lo + product;
    t += seconds;
}

std::int32_t advancePID(std::int32_t current, std::uint64_t draw)
{
    // Steps by 1 to 9: from 412, a draw of 20 gives 20 % 9 = 2 and so 415. 98000 is still handed
    // out; anything beyond starts again at 500.
    const auto next = current + 1 + static_cast<std::int32_t>(draw % 9);
    return next > 98000 ? 500 : next;
}

std::int32_t Generator::allocPID()
{
    nextPID = advancePID(nextPID, draw());
    return nextPID;
}

Proc Generator::spawn(
    const Proc& parent, std::string_view path, std::vector<std::string> args, const SpawnOptions& options)
{
    const std::int32_t pid = allocPID();

    // Until the exec, the child is a copy of its parent, path and signature included; only its
    // identifiers and start differ.
    Proc child = parent;
    child.pid = pid;
    child.pv = ++nextPV;
    child.ppid = parent.pid;
    child.parentPV = parent.pv;
    child.start = t;
    emit(parent, "fork", 11, Json::object({{"child", procJSON(child)}}));

    tick(0.001, 0.004);

    // Built from nothing, not from child, so only what is copied here passes through the exec. pid
    // stays while pv moves on again: with nextPV at 20000, the fork uses 20001 and the image
    // 20002.
    Proc image;
    image.pid = pid;
    image.pv = ++nextPV;
    image.ppid = parent.pid;
    image.parentPV = parent.pv;
    image.path = std::string(path);
    options.sign.apply(image, path);
    image.uid = options.uid.value_or(parent.uid);
    image.auid = parent.auid;
    image.gid = 20;
    image.asid = parent.asid;
    image.start = t;
    image.tty = options.tty ? options.tty : parent.tty;
    image.esClient = false;
    image.responsible = parent.responsible;

    // Only an explicit uid 0 makes the root environment; a child that merely
    // inherits root from its parent still gets the sample user's.
    const bool root = options.uid == 0u;
    std::vector<std::string> env;
    if (options.env) {
        env = *options.env;
    } else {
        env = {
            "PATH=/usr/bin:/bin:/usr/sbin:/sbin",
            "HOME=" + (root ? std::string("/var/root") : home),
            "USER=" + std::string(root ? std::string_view("root") : kUserName),
            "SHELL=/bin/zsh",
        };
    }
    const std::string cwd = options.cwd ? *options.cwd : root ? std::string("/") : home;
    const bool script = path.ends_with(".sh");
    const Json fd0 = Json::object({{"fd", 0}, {"fdtype", 1}});
    const Json fd1 = Json::object({{"fd", 1}, {"fdtype", 1}});
    const Json fd2 = Json::object({{"fd", 2}, {"fdtype", 1}});

    // The actor is the process before the exec, the target what it turns into.
    emit(child, "exec", 9,
        Json::object({
            {"target", procJSON(image)},
            {"args", Json::stringArray(args)},
            {"env", Json::stringArray(env)},
            {"cwd", fileJSON(cwd, FileKind::directory)},
            {"script", script ? fileJSON(path, FileKind::regular) : Json(nullptr)},
            {"dyld_exec_path", path},
            {"last_fd", 2},
            {"image_cputype", 16777228},
            {"image_cpusubtype", 2},
            {"fds", Json::array({fd0, fd1, fd2})},
        }));
    return image;
}

void Generator::exit(const Proc& p, std::int64_t status)
{
    emit(p, "exit", 15, Json::object({{"stat", status}}));
}

std::string_view parentDirectory(std::string_view path)
{
    // A name without a slash also gives "/". Otherwise the result points into path and must not
    // outlive its text.
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string_view lastComponent(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void Generator::create(const Proc& p, std::string_view path, std::int64_t mode)
{
    // The new file is given as folder and name apart: "/a/b" becomes dir "/a" and filename "b".
    emit(p, "create", 13,
        Json::object({
            {"destination_type", 1},
            {"destination",
                Json::object({{"new_path",
                    Json::object({
                        {"dir", fileJSON(parentDirectory(path), FileKind::directory)},
                        {"filename", lastComponent(path)},
                        {"mode", mode},
                    })}})},
        }));
}

void Generator::write(const Proc& p, std::string_view path, std::int64_t size)
{
    // size is the last parameter of fileJSON, so platformOwner has to be spelled out before it.
    emit(p, "write", 33, Json::object({{"target", fileJSON(path, FileKind::regular, false, size)}}));
}

void Generator::close(const Proc& p, std::string_view path, bool modified)
{
    emit(p, "close", 12,
        Json::object({
            {"modified", modified},
            {"target", fileJSON(path, FileKind::regular)},
            {"was_mapped_writable", false},
        }));
}

void Generator::open(const Proc& p, std::string_view path, std::int64_t flags)
{
    emit(p, "open", 10, Json::object({{"fflag", flags}, {"file", fileJSON(path, FileKind::regular)}}));
}

void Generator::rename(const Proc& p, std::string_view from, std::string_view to)
{
    emit(p, "rename", 25,
        Json::object({
            {"source", fileJSON(from, FileKind::regular)},
            {"destination_type", 1},
            {"destination",
                Json::object({{"new_path",
                    Json::object({
                        {"dir", fileJSON(parentDirectory(to), FileKind::directory)},
                        {"filename", lastComponent(to)},
                    })}})},
        }));
}

void Generator::unlink(const Proc& p, std::string_view path)
{
    emit(p, "unlink", 32,
        Json::object({
            {"target", fileJSON(path, FileKind::regular)},
            {"parent_dir", fileJSON(parentDirectory(path), FileKind::directory)},
        }));
}

// A new file written in one go: created, written, closed, a few milliseconds
// apart.
void Generator::writeNewFile(const Proc& p, std::string_view path, std::int64_t mode, std::int64_t size)
{
    create(p, path, mode);
    tick(0.001, 0.01);
    write(p, path, size);
    tick(0.001, 0.01);
    close(p, path, true);
}

void Generator::setMode(const Proc& p, std::string_view path)
{
    // 493 is octal 755: readable and executable by all, writable by the owner.
    emit(p, "setmode", 29, Json::object({{"mode", 493}, {"target", fileJSON(path, FileKind::regular)}}));
}

void Generator::removeQuarantine(const Proc& p, std::string_view path)
{
    emit(p, "deleteextattr", 70,
        Json::object({{"target", fileJSON(path, FileKind::regular)}, {"extattr", "com.apple.quarantine"}}));
}

void Generator::stageArchive(const Proc& p, std::string_view directory)
{
    // The slash is added here, so directory comes without one at its end. The mode 420 below is
    // octal 644.
    const std::string archive = std::string(directory) + "/out.zip";
    writeNewFile(p, archive, 420, 5380221);
}

std::uint64_t stableHash(std::string_view s)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const char c : s) {
        // Through unsigned char, because where char is signed, a byte above 0x7F would spread its
        // sign over the upper bits and change the hash.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

std::string cdhash(std::string_view s)
{
    const std::uint64_t h = stableHash(s);
    std::string text;
    text.reserve(40);
    for (unsigned k = 0; k < 5; ++k) {
        // Five overlapping windows of h, shifted by 0, 7, 14, 21 and 28 bits, each multiplied and
        // cut to 32 bits; 5 times 8 digits make the 40.
        const auto piece = static_cast<std::uint32_t>((h >> (7 * k)) * 0x9E3779B1ull);
        fmt::format_to(std::back_inserter(text), "{:08X}", piece);
    }
    return text;
}

std::string iso(Instant d)
{
    // Floor, not truncation, keeps the fraction from going negative: -0.25 splits into -1 and
    // 0.75, which is 23:59:59.750000000 on 1969-12-31.
    const double whole = std::floor(d);
    // The clock stays within a few days of 2026; anything outside the range a
    // 64-bit second count holds is clamped instead of overflowing.
    constexpr double kLimit = 9.0e15;
    const auto seconds = static_cast<std::int64_t>(std::clamp(whole, -kLimit, kLimit));
    const double fraction = (d - whole) * 1e9;
    // The upper bound keeps nine digits when d - whole rounds to 1, as it does for a tiny negative
    // d.
    const auto nanos = static_cast<std::int32_t>(std::clamp(fraction, 0.0, 999999999.0));

    using namespace std::chrono;
    const sys_seconds instant{std::chrono::seconds{seconds}};
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss time{instant - day};
    return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:09d}Z", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
        time.minutes().count(), time.seconds().count(), nanos);
}

std::uint64_t machTime(Instant d)
{
    const double ticks = d * 24000000.0;
    // A negative clock or one past 2^64 ticks cannot occur; both are clamped.
    constexpr double kLimit = 0x1.0p64;
    // Written as a negation so that a NaN lands here too; converting one to an integer is
    // undefined.
    if (!(ticks > 0))
        return 0;
    if (ticks >= kLimit)
        return std::numeric_limits<std::uint64_t>::max();
    // At the start time ticks is near 4.3e16, where doubles lie 8 apart, so the results there are
    // multiples of 8.
    return static_cast<std::uint64_t>(ticks);
}

std::int64_t threadID(std::int32_t pid)
{
    // Widened before multiplying. Pid 412 gives 412 * 7 + 1000000 = 1002884, the same each time it
    // is asked for.
    return static_cast<std::int64_t>(pid) * 7 + 1000000;
}

} // namespace SampleIncident
