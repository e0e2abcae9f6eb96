#include "Sample/SampleIncident.h"

#include "Sample/SampleGenerator.h"

namespace SampleIncident {

std::string generate()
{
    Generator generator;
    // The capture is about 5 MB; one reservation spares the buffer a dozen
    // regrowths and copies.
    generator.output.reserve(6u << 20);
    generator.run();
    return std::move(generator.output);
}

} // namespace SampleIncident
