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
    b.process.edit().pid = 7;
    b.target.edit().path = "/bin/sh";
    EXPECT_EQ(a.process->pid, 412);
    EXPECT_EQ(a.target->path, "/bin/zsh");
    EXPECT_EQ(b.process->pid, 7);
    EXPECT_FALSE(b.process.sharesWith(a.process));

    b.target.reset();
    EXPECT_TRUE(a.target);
    EXPECT_THROW((void)b.target.value(), std::bad_optional_access);
}

// A read through a handle that is not const reads the shared record: only
// edit() copies it, and the compiler turns away a write through `->` or `*`.
template <class Handle>
concept WritableThroughArrow = requires(Handle& handle)
{
    handle->pid = 1;
};
template <class Handle>
concept WritableThroughStar = requires(Handle& handle)
{
    (*handle).pid = 1;
};
static_assert(!WritableThroughArrow<SharedRecord<ESProcessInfo, false>>);
static_assert(!WritableThroughArrow<SharedRecord<ESProcessInfo, true>>);
static_assert(!WritableThroughStar<SharedRecord<ESProcessInfo, false>>);
static_assert(!WritableThroughStar<SharedRecord<ESProcessInfo, true>>);

TEST(SharedRecord, ReadsThroughAHandleThatIsNotConstKeepSharing)
{
    ESEvent a;
    a.process = shell();
    a.target = shell();
    ESEvent b = a;
    EXPECT_EQ(b.process->pid, 412);
    EXPECT_EQ((*b.target).path, "/bin/zsh");
    EXPECT_EQ(b.target.value().pid, 412);
    EXPECT_EQ(static_cast<const ESProcessInfo&>(b.process).path, "/bin/zsh");
    EXPECT_TRUE(b.process.sharesWith(a.process));
    EXPECT_TRUE(b.target.sharesWith(a.target));

    ESEvent empty;
    empty.target.edit().pid = 9; // an empty handle gets a record of its own
    EXPECT_EQ(empty.target->pid, 9);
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

// Messages of one process spread over many chunks of a parallel decode
// still share one record, and a fork's child shares the record that its own
// messages name; a text the capture repeats is held once, in every event and
// record that names it: whatever the number of workers.
class ReaderSharesAcrossChunks : public testing::TestWithParam<unsigned> { };

TEST_P(ReaderSharesAcrossChunks, OneRecordPerProcessInTheWholeCapture)
{
    const std::string parent
        = R"({"audit_token":{"pid":412,"pidversion":3},"executable":{"path":"/bin/zsh"}})";
    const std::string child
        = R"({"audit_token":{"pid":500,"pidversion":9},"executable":{"path":"/bin/zsh"}})";
    constexpr std::size_t kEvents = 3000; // 256 objects a chunk at the least: a dozen chunks
    std::string text;
    for (std::size_t i = 0; i < kEvents; ++i) {
        const bool fork = i % 500 == 7;
        const bool ofChild = i % 500 == 400;
        text += fork ? R"({"event":{"fork":{"child":)" + child + "}}"
                     : std::string(R"({"event":{"close":{"target":{"path":"/tmp/a"}}})");
        text += R"(,"time":"2024-05-01T10:20:30Z","process":)" + (ofChild ? child : parent) + "}\n";
    }
    const auto result
        = ESParser::parse(text, SourceID{1}, EventID{1}, false, UserResolver::shared(), GetParam());
    ASSERT_EQ(result.events.size(), kEvents);
    const auto& events = result.events;
    const ESEvent& firstFork = events[7];
    ASSERT_TRUE(firstFork.target);
    for (std::size_t i = 0; i < kEvents; ++i) {
        const bool ofChild = i % 500 == 400;
        SCOPED_TRACE(i);
        if (ofChild) {
            const SharedRecord<ESProcessInfo, true> acting(events[i].process);
            EXPECT_TRUE(acting.sharesWith(firstFork.target));
            EXPECT_EQ(events[i].process->pid, 500);
        } else {
            EXPECT_TRUE(events[i].process.sharesWith(events[0].process));
        }
        if (i % 500 == 7) {
            EXPECT_TRUE(events[i].target.sharesWith(firstFork.target));
        } else {
            ASSERT_EQ(events[i].paths.size(), 1u);
            EXPECT_TRUE(events[i].paths[0].sharesWith(events[0].paths[0]));
            EXPECT_TRUE(events[i].detail.sharesWith(events[0].paths[0]));
        }
        EXPECT_TRUE(events[i].type.sharesWith(events[i % 500 == 7 ? 7 : 0].type));
    }
    EXPECT_EQ(events[0].process->pid, 412);
    EXPECT_EQ(events[0].paths[0], "/tmp/a");
    // The parent's and the child's records are apart, their path is one.
    EXPECT_TRUE(firstFork.target->path.sharesWith(events[0].process->path));
}

INSTANTIATE_TEST_SUITE_P(Workers, ReaderSharesAcrossChunks, testing::Values(1u, 2u, 4u, 8u),
    [](const testing::TestParamInfo<unsigned>& info) { return std::to_string(info.param); });

} // namespace
