/*
 * Builds a one-line message from a type and a JSON body, parses it and checks the event that comes
 * out. wrap makes the line, decode hands it to ESParser::parse and moves out the single event, and
 * expectMatches holds that event against a Want.
 */
#include "BodyTestSupport.h"
#include "ES/UserResolver.h"

#include "ES/ESParser.h"

#include <fmt/format.h>

namespace BodyTest {

std::string wrap(std::string_view type, std::string_view body)
{
    // Doubled braces are fmt's escape for literal ones. The body goes in unescaped, so it must
    // already be valid JSON.
    return fmt::format(R"({{"schema_version":1,"version":7,"time":"2024-03-05T10:00:00.000000Z",)"
                       R"("event_type":0,"action_type":1,)"
                       R"("process":{{"executable":{{"path":"{}"}},"audit_token":{{"pid":{}}}}},)"
                       R"("event":{{"{}":{}}}}})",
        kActorPath, kActorPID, type, body);
}

ESEvent decode(std::string_view type, std::string_view body)
{
    const std::string line = wrap(type, body);
    auto result
        = ESParser::parse(std::string_view(line), SourceID{1}, EventID{1}, false, UserResolver::shared(), 1);
    // These checks print the line but do not stop the test, hence the separate size test before
    // front() is used.
    EXPECT_TRUE(result.issues.empty()) << line;
    EXPECT_EQ(result.events.size(), 1u) << line;
    if (result.events.size() != 1)
        return ESEvent{};
    return std::move(result.events.front());
}

void expectMatches(const ESEvent& event, const Want& want)
{
    EXPECT_EQ(event.detail, want.detail);
    EXPECT_EQ(event.fields, want.fields);
    EXPECT_EQ(event.paths, want.paths);
    EXPECT_EQ(event.args, want.args);
    EXPECT_EQ(event.dyldEnv, want.dyldEnv);
    EXPECT_EQ(event.cwd, want.cwd);
    EXPECT_EQ(event.success, want.success);
    EXPECT_EQ(event.failureReason, want.failureReason);
    EXPECT_EQ(event.username, want.username);
    EXPECT_EQ(event.targetUser, want.targetUser);
    EXPECT_EQ(event.address, want.address);
    // Only the pid is compared; a missing target becomes nullopt, which matches a Want that names
    // no pid.
    EXPECT_EQ(event.target ? std::optional(event.target->pid) : std::nullopt, want.targetPID);
    EXPECT_EQ(event.instigator ? std::optional(event.instigator->pid) : std::nullopt, want.instigatorPID);
}

} // namespace BodyTest
