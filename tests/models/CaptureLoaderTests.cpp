#include "ES/UserResolver.h"
#include "Store/CaptureLoader.h"

#include "../support/AddressLimit.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <new>
#include <string>

namespace {

using CaptureLoaderMemory = AddressLimitTest;

// A capture one of whose events could not be read for want of memory is not
// loaded with a hole in it: the parse fails as out of memory, which the store
// says as "Not enough memory to analyse <name> …" and keeps what it had.
TEST_F(CaptureLoaderMemory, AnEventLostToMemoryFailsTheParse)
{
    const std::string small = R"({"event":{"exit":{"stat":0}},"time":"2024-05-01T10:20:30Z"})"
                              "\n";
    // 8 MiB of short strings: its parse needs a parser the size of the object.
    std::string large = R"({"event":{"exec":{"args":[)";
    for (int i = 0; i < (2 << 20); ++i)
        large += i > 0 ? R"(,"ab")" : R"("ab")";
    large += R"(]}},"time":"2024-05-01T10:20:31Z"})"
             "\n";
    const std::string capture = small + large + small;
    int status = 0;
    const std::string got = underAddressLimit(
        96 << 20,
        [&] {
            UserResolver users(UserResolver::platformLookup());
            try {
                const auto parsed
                    = CaptureLoader::parse(SharedBytes(capture), SourceID{1}, EventID{1}, users);
                return fmt::format("parsed {} events", parsed->events->size());
            } catch (const std::bad_alloc&) {
                return std::string("out of memory");
            }
        },
        status);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(got, "out of memory");
}

} // namespace
