#pragma once

#include <string>

// The sample incident: a complete synthetic eslogger capture of one Mac on
// which an intrusion takes place, the reference input of the analysis.
namespace SampleIncident {

// The capture as eslogger JSON lines, one compact object and a line feed per
// event. The same bytes on every call: all variation comes from one seeded
// random source and the clock starts at a fixed instant. Touches no shared
// state, so it may run on any thread, several at once.
std::string generate();

} // namespace SampleIncident
