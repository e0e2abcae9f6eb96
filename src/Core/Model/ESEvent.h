#pragma once

#include "ES/ESCatalog.h"
#include "Model/HeapOptional.h"
#include "Model/Ids.h"
#include "Model/SharedBytes.h"
#include "Model/SharedRecord.h"
#include "Model/SharedText.h"
#include "Model/Time.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TextQuery;
class UserResolver;

inline constexpr std::uint32_t kUnsetID = 4294967295u; // uid/gid with all bits set: unset
// The pid of a process whose pid was beyond 32 bits in the capture: no
// process has it (0 is the kernel's, and keeping the number's low bits would
// name some real process).
inline constexpr std::int32_t kUnsetPID = -1;

enum class SignerKind : int { platform = 0, apple = 1, developer = 2, adhoc = 3, unsigned_ = 4 };

inline constexpr std::array<SignerKind, 5> kAllSignerKinds = {
    SignerKind::platform,
    SignerKind::apple,
    SignerKind::developer,
    SignerKind::adhoc,
    SignerKind::unsigned_,
};

std::string_view label(SignerKind kind);
bool isUntrusted(SignerKind kind);
std::optional<SignerKind> signerKindFromRaw(int raw);

// One process as eslogger reports it.
struct ESProcessInfo {
    std::int32_t pid = 0;
    std::int32_t pidversion = 0;
    std::int32_t ppid = 0;
    std::int32_t originalPPID = 0;
    std::optional<std::int32_t> parentPID;
    std::optional<std::int32_t> parentPIDVersion;
    std::optional<std::int32_t> responsiblePID;
    std::int32_t groupID = 0;
    std::int32_t sessionID = 0;
    std::int32_t asid = 0;
    std::uint32_t ruid = 0;
    std::uint32_t euid = 0;
    std::uint32_t auid = kUnsetID;
    std::uint32_t rgid = 0;
    std::uint32_t egid = 0;
    SharedText path;
    std::optional<SharedText> signingID;
    std::optional<SharedText> teamID; // never present as an empty string
    std::optional<SharedText> cdhash;
    std::uint32_t csFlags = 0;
    bool isPlatform = false;
    bool isESClient = false;
    std::optional<TimePoint> startTime;
    std::optional<SharedText> tty;
    // The pid as the capture wrote it ("4294967756") when it was beyond 32
    // bits; `pid` is then kUnsetPID. On the heap: almost no process has one.
    HeapOptional<std::string> pidAsRead;

    bool operator==(const ESProcessInfo&) const = default;

    // Last component of the path, a trailing slash ignored.
    std::string_view name() const;
    // The pid as shown: "412", or "unset (4294967756)" for one beyond 32 bits.
    std::string pidText() const;
    SignerKind signer() const;
    std::string signerDescription() const;
};

// The identity of one process incarnation.
struct ProcessKey {
    std::int32_t pid = 0;
    std::int32_t version = 0;

    bool operator==(const ProcessKey&) const = default;
    auto operator<=>(const ProcessKey&) const = default;
    std::string text() const; // "pid.version"
};

// One labelled detail row; analyses look rows up by exact key.
struct KV {
    SharedText key;
    SharedText value;

    bool operator==(const KV&) const = default;
};

// One Endpoint Security message. Built by the reader, then shared read-only.
struct ESEvent {
    EventID id{};
    SourceID source{};
    SharedText type;
    TimePoint time{};
    std::optional<std::int64_t> typeNumber;
    std::int64_t version = 0;
    std::int64_t schemaVersion = 0;
    std::uint64_t seqNum = 0;
    std::uint64_t globalSeqNum = 0;
    std::optional<std::uint64_t> threadID;
    bool isAuth = false;
    std::optional<bool> success;
    // Shared with the other events of the same capture that name the same
    // process the same way (the reader interns them).
    SharedRecord<ESProcessInfo, false> process;
    SharedRecord<ESProcessInfo, true> target;
    SharedRecord<ESProcessInfo, true> instigator;
    // The texts are shared with the other events of the capture that repeat them.
    std::vector<SharedText> paths;
    std::vector<SharedText> args;
    std::vector<SharedText> dyldEnv;
    // The optional texts are on the heap: most events have none of them.
    HeapOptional<std::string> cwd;
    HeapOptional<std::string> failureReason;
    HeapOptional<std::string> username;
    HeapOptional<std::string> targetUser;
    HeapOptional<std::string> address;
    std::vector<KV> fields;
    SharedText detail;
    // Read only through RawJSON::read: in a mapped capture it is a view of
    // the file, which may have changed since.
    SharedBytes raw;
    // Of a mapped capture's event, RawJSON::checksum of the bytes the
    // reader parsed; 0 otherwise.
    std::uint64_t rawChecksum = 0;

    // Unknown types count as system.
    ESCategory category() const;
    bool succeeded() const { return success.value_or(true); }
    std::optional<std::string> commandLine() const;
    // The value of the first row with exactly this key.
    std::optional<std::string_view> field(std::string_view key) const;
    // The catalogue title, or the raw type when the catalogue does not know it.
    std::string_view typeTitle() const;

    // Display getters: the column texts and sort keys of the event tables.
    // 0 without an outcome, 1 succeeded, 2 failed.
    int resultRank() const;
    // Audit user, then " → " and the effective user when they differ; an unset
    // audit user shows the effective user alone. Each side is "—" when unset,
    // else the name, else the decimal uid.
    std::string userLabel(const UserResolver& users) const;
    // The acting process's executable name.
    std::string_view processName() const { return process->name(); }
    std::int64_t pidValue() const { return process->pid; }
    // The program that acted: for "exec" the new image (the actor without a target).
    std::string_view actorName() const;

    // Free-text search over the event's texts, its pids and its user's name
    // (as `users` names it).
    bool matches(std::string_view query, const UserResolver& users) const;
    // The same with the query prepared once, for searching many events.
    bool matches(const TextQuery& query, const UserResolver& users) const;
};

template <> struct std::hash<ProcessKey> {
    std::size_t operator()(const ProcessKey& key) const noexcept
    {
        const auto bits = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.pid)) << 32)
            | static_cast<std::uint32_t>(key.version);
        return std::hash<std::uint64_t>{}(bits);
    }
};

// From a process identity to the id of its process-tree node.
using ProcessIDMap = std::unordered_map<ProcessKey, ProcessNodeID>;

template <> struct std::hash<KV> {
    std::size_t operator()(const KV& kv) const noexcept;
};

template <> struct std::hash<ESProcessInfo> {
    std::size_t operator()(const ESProcessInfo& process) const noexcept;
};
