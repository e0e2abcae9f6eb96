#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The shape of a process tree over one list of nodes (an analysis'
// `processes`): its roots, each node's children and each node's parent, as
// positions in that list. The nodes themselves are held once, by the list;
// the tree is a few integers per node.
struct ProcessTree {
    // `parents` value of a root.
    static constexpr std::uint32_t kRoot = 0xffffffff;
    // `parents` value of a node the tree does not reach (below the deepest
    // level it shows).
    static constexpr std::uint32_t kUnreached = 0xfffffffe;

    // The roots, earliest start first.
    std::vector<std::uint32_t> roots;
    // The children of the node at position p, earliest start first, are
    // childPositions[childStart[p] .. childStart[p + 1]). Nodes on the deepest
    // level shown list none. Empty, or one longer than the list of nodes.
    std::vector<std::uint32_t> childStart;
    std::vector<std::uint32_t> childPositions;
    // Per node: its parent's position, kRoot or kUnreached.
    std::vector<std::uint32_t> parents;

    std::span<const std::uint32_t> children(std::uint32_t position) const
    {
        if (static_cast<std::size_t>(position) + 1 >= childStart.size())
            return {};
        return std::span<const std::uint32_t>(childPositions)
            .subspan(childStart[position], childStart[position + 1] - childStart[position]);
    }
    bool hasChildren(std::uint32_t position) const { return !children(position).empty(); }
};
