/*
 * Derives a node's command line and signer class from its stored fields, finds a node by id, and
 * turns an origin into its text and back. Nothing here changes a node.
 */
#include "Analysis/ProcessNode.h"

#include <algorithm>

std::string ProcessNode::commandLine() const
{
    if (args.empty())
        return image.str();
    std::string line = args.front().str();
    for (std::size_t i = 1; i < args.size(); ++i) {
        line += ' ';
        line += args[i];
    }
    return line;
}

SignerKind ProcessNode::signer() const
{
    if (isPlaceholder)
        return SignerKind::platform;
    // The one classification rule lives on the process record.
    ESProcessInfo record;
    // Only these four fields are copied, so a signer rule that reads another field of the record
    // needs it copied here too.
    record.isPlatform = isPlatform;
    record.csFlags = csFlags;
    record.signingID = signingID;
    record.teamID = teamID;
    return record.signer();
}

const ProcessNode* findByID(std::span<const ProcessNode> byID, ProcessNodeID id)
{
    const auto before = [](const ProcessNode& node, std::int64_t wanted) { return raw(node.id) < wanted; };
    const auto found = std::lower_bound(byID.begin(), byID.end(), raw(id), before);
    // The search stops at the first id not below the wanted one: among ids 2, 5, 9 a search for 4
    // stops at 5, which this equality test turns into null.
    return found != byID.end() && found->id == id ? &*found : nullptr;
}

std::string_view rawValue(ProcessNode::Origin origin)
{
    switch (origin) {
    case ProcessNode::Origin::exec:
        return "exec";
    case ProcessNode::Origin::fork:
        return "fork";
    case ProcessNode::Origin::observed:
        return "already running";
    case ProcessNode::Origin::placeholder:
        return "not observed";
    }
    return "already running";
}

std::optional<ProcessNode::Origin> originFromRaw(std::string_view raw)
{
    // An origin missing from this list would still have a text but could not be read back.
    for (auto origin : {ProcessNode::Origin::exec, ProcessNode::Origin::fork, ProcessNode::Origin::observed,
             ProcessNode::Origin::placeholder}) {
        if (rawValue(origin) == raw)
            return origin;
    }
    return std::nullopt;
}
