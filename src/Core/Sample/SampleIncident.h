#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The sample incident: a complete synthetic eslogger capture of one Mac on
// which an intrusion takes place, the reference input of the analysis.
namespace SampleIncident {

// The capture as eslogger JSON lines, one compact object and a line feed per
// event. The same bytes on every call: all variation comes from one seeded
// random source and the clock starts at a fixed instant. Touches no shared
// state, so it may run on any thread, several at once.
std::string generate();

// The accounts of the incident's Mac. Whoever shows the sample names them in
// its user resolver, so that its events name them whatever machine shows them.
struct Account {
    std::uint32_t uid;
    std::string_view name;
};
inline constexpr std::array<Account, 2> kAccounts = {{{501, "wrenfold"}, {502, "support"}}};

} // namespace SampleIncident
