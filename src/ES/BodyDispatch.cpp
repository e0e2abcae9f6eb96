#include "ES/BodyDispatch.h"

#include "ES/BodyDecoder.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Sorted by name for a binary search; filled by the family decoders.
constexpr std::array<std::pair<std::string_view, BodyFunction>, 0> kDecoders = {};

} // namespace

BodyFunction bodyDecoderFor(std::string_view type)
{
    const auto found = std::lower_bound(kDecoders.begin(), kDecoders.end(), type,
                                        [](const auto& entry, std::string_view name) { return entry.first < name; });
    if (found == kDecoders.end() || found->first != type)
        return nullptr;
    return found->second;
}
