#include "Analysis/SignerExecs.h"

#include <gtest/gtest.h>

namespace {

ESEvent exec(std::int64_t id, std::string type, std::optional<bool> platformTarget)
{
    ESEvent event;
    event.id = EventID{id};
    event.type = std::move(type);
    event.process.edit().isPlatform = true;
    if (platformTarget) {
        ESProcessInfo target;
        target.isPlatform = *platformTarget; // otherwise unsigned: no valid-signature flag
        event.target = target;
    }
    return event;
}

TEST(SignerExecs, OnlyExecEventsByTheirNewImage)
{
    const std::vector<ESEvent> events = {
        exec(1, "exec", true),
        exec(2, "exec", false),
        exec(3, "exec", std::nullopt), // no new image: counted nowhere
        exec(4, "fork", true), // a target, but not an exec
        exec(5, "exec", false),
    };
    std::vector<const ESEvent*> list;
    for (const ESEvent& event : events)
        list.push_back(&event);
    EXPECT_EQ(execIDsBySigner(list, SignerKind::platform), (std::vector<EventID>{EventID{1}}));
    EXPECT_EQ(execIDsBySigner(list, SignerKind::unsigned_), (std::vector<EventID>{EventID{2}, EventID{5}}));
    EXPECT_TRUE(execIDsBySigner(list, SignerKind::developer).empty());
}

TEST(SignerExecs, TeamsOnlyExecEventsByTheirNewImagesTeam)
{
    std::vector<ESEvent> events = {
        exec(1, "exec", false),
        exec(2, "exec", false),
        exec(3, "fork", false), // the team's image, but not an exec
        exec(4, "exec", false), // no team
        exec(5, "exec", false),
    };
    for (std::size_t i : {0u, 2u, 4u})
        events[i].target.edit().teamID = std::string("ABCDE12345");
    events[1].target.edit().teamID = std::string("ABCDE1234"); // a prefix is another team
    events[3].process.edit().teamID = std::string("ABCDE12345"); // the acting process's team does not count
    std::vector<const ESEvent*> list;
    for (const ESEvent& event : events)
        list.push_back(&event);
    EXPECT_EQ(execIDsByTeam(list, "ABCDE12345"), (std::vector<EventID>{EventID{1}, EventID{5}}));
    EXPECT_TRUE(execIDsByTeam(list, "").empty());
}

} // namespace
