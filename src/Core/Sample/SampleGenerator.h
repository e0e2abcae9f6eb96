#pragma once

#include "Support/SplitMix64.h"

#include "Sample/SampleIncident.h"
#include "Sample/SampleJson.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The machinery under the sample incident: one generator value holds the whole
// state of a generation (output, random source, clock, identifier counters and
// the machine's long-lived processes); the story and the routine activity are
// written as operations on it. Everything random comes from one SplitMix64
// source, so the order of the draws is part of the output.
namespace SampleIncident {

// A point in time of the sample: seconds since 1970-01-01 00:00:00 UTC. The
// generator's clock is a double on purpose; its rounding is part of the
// output, which is why the sample sources are built with -ffp-contract=off.
using Instant = double;

// 2026-09-27 14:00:00 UTC, the first line's time.
inline constexpr Instant kStartInstant = 1790517600.0;
inline constexpr std::uint64_t kSeed = 0x5EEDE5;
inline constexpr std::uint32_t kNoAuditUser = 4294967295u;

// The sample user and the two remote addresses of the incident (documentation
// ranges: nothing is ever contacted).
inline constexpr std::string_view kUserName = kAccounts[0].name;
inline constexpr std::uint32_t kUserID = kAccounts[0].uid;
inline constexpr std::string_view kOrigin = "203.0.113.77";
inline constexpr std::string_view kServer = "198.51.100.23";

using SplitMix = SplitMix64;

// One synthetic process as the generator knows it: a value, copied freely.
struct Proc {
    std::int32_t pid = 0;
    std::int32_t pv = 0;
    std::int32_t ppid = 0;
    std::int32_t parentPV = 0;
    std::string path;
    std::optional<std::string> signingID;
    std::optional<std::string> teamID;
    std::uint32_t flags = 0;
    bool platform = false;
    std::uint32_t uid = 0;
    std::uint32_t auid = 0;
    std::uint32_t gid = 0;
    std::int32_t asid = 0;
    Instant start = 0;
    std::optional<std::string> tty;
    bool esClient = false;
    std::optional<std::int32_t> responsible;
};

// The code-signing identity an exec gives the new image.
struct Sign {
    enum class Kind { developer, adhoc, platform, unsigned_ };

    static constexpr std::uint32_t kDeveloperFlags = 0x20016301;
    static constexpr std::uint32_t kAdhocFlags = 0x20020003;
    static constexpr std::uint32_t kPlatformFlags = 0x26007B01;

    Kind kind = Kind::platform;
    std::string signingID; // developer and adhoc
    std::string teamID; // developer

    static Sign developer(std::string signingID, std::string teamID)
    {
        return {Kind::developer, std::move(signingID), std::move(teamID)};
    }
    static Sign adhoc(std::string signingID) { return {Kind::adhoc, std::move(signingID), {}}; }
    static Sign platform() { return {Kind::platform, {}, {}}; }
    static Sign unsigned_() { return {Kind::unsigned_, {}, {}}; }

    // Fills signingID, teamID, flags and platform of an image at path.
    void apply(Proc& image, std::string_view path) const;
};

// The optional arguments of a spawn; absent means inherited or defaulted.
struct SpawnOptions {
    Sign sign = Sign::platform();
    std::optional<std::uint32_t> uid = std::nullopt;
    std::optional<std::string> cwd = std::nullopt;
    std::optional<std::vector<std::string>> env = std::nullopt;
    std::optional<std::string> tty = std::nullopt;
};

// The stat variants of a file object.
enum class FileKind { regular, directory, executable, terminal };

// The processes through which the intruder acts; the story's acts fill them in
// as it reaches them (SampleStory.cpp).
struct Intruder;

struct Generator {
    std::string output;
    SplitMix rng{kSeed};
    std::int32_t nextPID = 412;
    std::int32_t nextPV = 20000;
    std::uint64_t seq = 1;
    std::int64_t step = 0;
    Instant t = kStartInstant;
    std::string home = "/Users/wrenfold";

    std::optional<Proc> launchd;
    std::optional<Proc> loginwindow;
    std::optional<Proc> finder;
    std::optional<Proc> safari;
    std::optional<Proc> terminal;
    std::optional<Proc> shell;
    std::optional<Proc> sshd;
    std::optional<Proc> edr;
    std::optional<Proc> xprotect;
    std::optional<Proc> tccd;
    std::optional<Proc> opendirectoryd;
    std::optional<Proc> btmAgent;

    // Random source and clock.
    std::uint64_t draw() { return rng.next(); }
    // A unit number in [0, 1): the top 53 bits of one draw.
    double unit();
    void tick(double lo, double hi);
    std::int32_t allocPID();

    // Processes.
    Proc spawn(const Proc& parent, std::string_view path, std::vector<std::string> args,
        const SpawnOptions& options = {});
    void exit(const Proc& p, std::int64_t status);

    // File events.
    void create(const Proc& p, std::string_view path, std::int64_t mode);
    void write(const Proc& p, std::string_view path, std::int64_t size);
    void close(const Proc& p, std::string_view path, bool modified);
    void open(const Proc& p, std::string_view path, std::int64_t flags);
    void rename(const Proc& p, std::string_view from, std::string_view to);
    void unlink(const Proc& p, std::string_view path);
    void writeNewFile(const Proc& p, std::string_view path, std::int64_t mode, std::int64_t size);

    // Small actions of the story.
    void setMode(const Proc& p, std::string_view path);
    void removeQuarantine(const Proc& p, std::string_view path);
    void stageArchive(const Proc& p, std::string_view directory);

    // Line format.
    void emit(const Proc& p, std::string_view name, std::int64_t type, const Json& body);
    Json procJSON(const Proc& p) const;
    Json token(const Proc& p) const;
    // A file object whose four time stamps are the clock's current value; size
    // fills "st_size" and "st_blocks" of a regular file that was written.
    Json fileJSON(
        std::string_view path, FileKind kind, bool platformOwner = false, std::int64_t size = 0) const;

    // Ordinary activity and the story.
    void routine(Instant until);
    void background();
    void run();

private:
    // The acts of the story, in the order run() plays them.
    void gatherCast();
    void unlockScreen();
    void openTerminalLogin();
    void guessSSHPasswords();
    void logInOverSSH(Intruder& intruder);
    void discover(const Intruder& intruder);
    void dropDropper(Intruder& intruder);
    void stealCredentials(const Intruder& intruder);
    void persistAsUser(const Intruder& intruder);
    void escalateWithSudo(Intruder& intruder);
    void createHiddenAdmin(const Intruder& intruder);
    void enableHiddenAdmin(const Intruder& intruder);
    void persistAsRoot(const Intruder& intruder);
    void grantFullDiskAccess(const Intruder& intruder);
    void killSecurityAgent(const Intruder& intruder);
    void injectIntoSafari(const Intruder& intruder);
    void installProfile(const Intruder& intruder);
    void coverTracksAndLeave(const Intruder& intruder);
    void remediateWithXProtect();

    // Steps shared by the acts.
    void command(const Proc& parent, std::string_view path, std::vector<std::string> args,
        std::optional<std::uint32_t> uid = std::nullopt,
        const std::function<void(const Proc&)>& actions = {});
    void addLaunchItem(const Proc& instigator, int itemType, int uid, std::string_view url);
    std::string persistedCopy() const;

    // iso(t), kept for the clock value it was made for: every line writes the
    // current time stamp several times (about a dozen on an exec line).
    const std::string& now() const;
    mutable Instant m_nowFor = -1;
    mutable std::string m_nowText;
};

// FNV-1a 64 over the bytes of s.
std::uint64_t stableHash(std::string_view s);
// Synthetic 40-hex-digit code-directory hash of an executable path.
std::string cdhash(std::string_view s);
// "%04d-%02d-%02dT%02d:%02d:%02d.%09dZ"; the nanoseconds truncated, not rounded.
std::string iso(Instant d);
// The clock as mach ticks of 24 MHz, truncated.
std::uint64_t machTime(Instant d);
// The line's "thread_id" for a process identifier.
std::int64_t threadID(std::int32_t pid);
// The step of allocPID: the next identifier after current for one draw.
std::int32_t advancePID(std::int32_t current, std::uint64_t draw);

// Path helpers of the file events: the parent directory ("/" for an entry
// directly under the root) and the last component.
std::string_view parentDirectory(std::string_view path);
std::string_view lastComponent(std::string_view path);

} // namespace SampleIncident
