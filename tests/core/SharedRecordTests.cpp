#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "Model/ESEvent.h"

#include <gtest/gtest.h>

namespace {

ESProcessInfo shell()
{
    ESProcessInfo process;
    process.pid = 412;
    process.path = "/bin/zsh";
    return process;
}

// Handles copy by sharing; a write through one of them never shows in another.
TEST(SharedRecord, CopiesShareAndWritesStayLocal)
{
    ESEvent a;
    EXPECT_EQ(a.process, ESProcessInfo{}); // nothing assigned reads as the empty process
    EXPECT_FALSE(a.target);
    a.process = shell();
    a.target = shell();

    ESEvent b = a;
    EXPECT_TRUE(b.process.sharesWith(a.process));
    b.process->pid = 7;
    b.target->path = "/bin/sh";
    EXPECT_EQ(a.process->pid, 412);
    EXPECT_EQ(a.target->path, "/bin/zsh");
    EXPECT_EQ(b.process->pid, 7);
    EXPECT_FALSE(b.process.sharesWith(a.process));

    b.target.reset();
    EXPECT_TRUE(a.target);
    EXPECT_THROW((void)b.target.value(), std::bad_optional_access);
}

// The reader holds a process once for all the messages that name it alike.
TEST(SharedRecord, TheReaderSharesOneRecordPerProcess)
{
    const std::string process
        = R"("process":{"audit_token":{"pid":412,"pidversion":3},"executable":{"path":"/bin/zsh"}})";
    const std::string other
        = R"("process":{"audit_token":{"pid":413,"pidversion":3},"executable":{"path":"/bin/zsh"}})";
    std::string text;
    for (const std::string* p : {&process, &process, &other, &process})
        text += R"({"event":{"close":{"target":{"path":"/tmp/a"}}},"time":"2024-05-01T10:20:30Z",)" + *p
            + "}\n";
    const auto result = ESParser::parse(text, SourceID{1}, EventID{1}, false, UserResolver::shared(), 1);
    ASSERT_EQ(result.events.size(), 4u);
    const auto& events = result.events;
    EXPECT_TRUE(events[0].process.sharesWith(events[1].process));
    EXPECT_TRUE(events[0].process.sharesWith(events[3].process));
    EXPECT_FALSE(events[0].process.sharesWith(events[2].process));
    EXPECT_EQ(events[2].process->pid, 413);
    EXPECT_EQ(events[3].process->path, "/bin/zsh");
}

} // namespace
