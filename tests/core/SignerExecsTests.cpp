#include "Analysis/SignerExecs.h"

#include <gtest/gtest.h>

namespace {

ESEvent exec(std::int64_t id, std::string type, std::optional<bool> platformTarget)
{
    ESEvent event;
    event.id = EventID{id};
    event.type = std::move(type);
    event.process->isPlatform = true;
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

} // namespace
