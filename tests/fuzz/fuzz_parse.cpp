// libFuzzer target of the capture reader: any bytes, in file and in stream
// mode, with a fixed worker count. Besides the sanitizers it checks the
// invariants callers rely on and renders every event it gets.

#include "ES/ESParser.h"
#include "ES/EventFormatter.h"
#include "ES/UserResolver.h"

#include "../support/ReferenceFraming.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

#define require(condition)                                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "invariant failed: %s\n", #condition);                                      \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

void check(std::string_view text, bool isStream)
{
    // The block-wise framing scan agrees with the byte-by-byte rules.
    const auto framing = ESParser::frame(text, isStream);
    const auto reference = referenceFrame(text, isStream);
    require(framing.ranges == reference.ranges);
    require(framing.issues == reference.issues);
    require(framing.consumed == reference.consumed);
    // So does the chunked scan, with chunks small enough to start anywhere.
    const auto chunked = ESParser::frame(text, isStream, 3, 1 + text.size() % 23);
    require(chunked.ranges == reference.ranges);
    require(chunked.issues == reference.issues);
    require(chunked.consumed == reference.consumed);

    constexpr EventID kFirst{1000};
    const auto result = ESParser::parse(text, SourceID{1}, kFirst, isStream, UserResolver::shared(), 3);
    require(result.bytesConsumed >= 0 && result.bytesConsumed <= static_cast<std::int64_t>(text.size()));
    require(static_cast<std::int64_t>(result.events.size()) <= result.objectCount);
    std::int64_t previous = raw(kFirst) - 1;
    for (const auto& event : result.events) {
        require(raw(event.id) > previous && raw(event.id) < raw(kFirst) + result.objectCount);
        previous = raw(event.id);
        require(!event.raw.empty() && event.raw.view().front() == '{' && event.raw.view().back() == '}');
        require(result.messageVersions.count(event.version) == 1);
        (void)EventFormatter::text(event, UserResolver::shared());
        (void)ESParser::prettyJSON(event.raw.view());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(text, false);
    check(text, true);
    (void)ESParser::prettyJSON(text);
    return 0;
}
