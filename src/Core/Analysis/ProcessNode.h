#pragma once

#include "Model/ESEvent.h"
#include "Model/Ids.h"
#include "Model/Time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One process image (a pid and its pid version) of the process tree.
struct ProcessNode {
    enum class Origin {
        exec, // produced by an exec event
        fork, // created by a fork event
        observed, // first named by another event: it was already running
        placeholder, // invented for a parent that no event named
    };

    ProcessNodeID id{};
    ProcessKey key;
    std::optional<ProcessKey> parentKey;
    std::int32_t ppid = 0;
    std::optional<std::int32_t> responsiblePID;
    // The texts are the events' own, shared.
    SharedText image; // "" while no event has supplied one
    std::vector<SharedText> args;
    std::optional<std::string> cwd;
    std::uint32_t euid = 0;
    std::uint32_t ruid = 0;
    std::uint32_t auid = kUnsetID;
    TimePoint start{};
    TimePoint firstSeen{};
    std::optional<SharedText> signingID;
    std::optional<SharedText> teamID;
    std::optional<SharedText> cdhash;
    std::uint32_t csFlags = 0;
    bool isPlatform = false;
    bool isESClient = false;
    std::optional<SharedText> tty;
    Origin origin = Origin::observed;
    std::optional<EventID> execEventID;
    std::optional<TimePoint> end;
    std::optional<std::string> exitStatus;
    std::int64_t eventCount = 0;
    std::int64_t fileWrites = 0;
    std::int64_t childCount = 0;
    bool isPlaceholder = false;
    bool collapsed = false;

    // The arguments joined with spaces, or the image when there are none.
    std::string commandLine() const;
    // `platform` for a placeholder, else the signer class of the process record.
    SignerKind signer() const;

    // A node is identified by its id alone.
    bool operator==(const ProcessNode& other) const { return id == other.id; }
};

// The node with this id in a list in id order (as the process tree lists
// its nodes), or null. Logarithmic.
const ProcessNode* findByID(std::span<const ProcessNode> byID, ProcessNodeID id);

// "exec", "fork", "already running", "not observed".
std::string_view rawValue(ProcessNode::Origin origin);
std::optional<ProcessNode::Origin> originFromRaw(std::string_view raw);

template <> struct std::hash<ProcessNode> {
    std::size_t operator()(const ProcessNode& node) const noexcept
    {
        return std::hash<std::int64_t>{}(raw(node.id));
    }
};
