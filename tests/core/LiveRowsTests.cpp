#include "Live/LiveRows.h"

#include "ES/UserResolver.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

ESProcessInfo proc(std::int32_t pid, std::string path, bool platform)
{
    ESProcessInfo p;
    p.pid = pid;
    p.path = std::move(path);
    p.isPlatform = platform;
    return p;
}

// Events numbered in the order made, as the live reader numbers them; the
// deque keeps the pointers valid.
class Events {
public:
    const ESEvent* add(std::string type, ESProcessInfo actor, std::optional<ESProcessInfo> target = {})
    {
        ESEvent& e = m_events.emplace_back();
        e.id = EventID{10000000 + static_cast<std::int64_t>(m_events.size()) - 1};
        e.type = std::move(type);
        e.process = std::move(actor);
        if (target)
            e.target = std::move(*target);
        return &e;
    }

private:
    std::deque<ESEvent> m_events;
};

std::vector<std::int64_t> ids(const LiveRows::Rows& rows)
{
    std::vector<std::int64_t> out;
    for (const ESEvent* e : rows)
        out.push_back(raw(e->id));
    return out;
}

// ---- Subject process ----

struct SubjectCase {
    const char* name;
    const char* type;
    bool withTarget;
    bool wantTarget;
};

const SubjectCase kSubjectCases[] = {
    {"ExecWithTarget", "exec", true, true},
    {"ExecWithoutTarget", "exec", false, false},
    {"OtherTypeWithTarget", "signal", true, false},
    {"TypeOnlyStartingWithExec", "exec2", true, false},
    {"ExecInOtherCase", "EXEC", true, false},
};

class SubjectProcess : public ::testing::TestWithParam<SubjectCase> { };

TEST_P(SubjectProcess, IsTheTargetOfAnExecOnly)
{
    const SubjectCase& c = GetParam();
    Events events;
    const ESEvent* e = events.add(c.type, proc(1, "/bin/zsh", false),
        c.withTarget ? std::optional(proc(2, "/usr/bin/curl", true)) : std::nullopt);
    EXPECT_EQ(LiveRows::subjectProcess(*e).pid, c.wantTarget ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(LiveRows, SubjectProcess, ::testing::ValuesIn(kSubjectCases),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The whole rule ----

struct RowsCase {
    const char* name;
    const char* search;
    bool hidePlatform;
    std::vector<std::int64_t> want; // offsets from the first live id, newest first
};

// 0: exec by a user shell of a platform target (hidden by its target);
// 1: exec without target by a platform actor; 2: open by a user program;
// 3: exec by a platform actor of a user program (shown: the target counts);
// 4: open by a platform daemon.
const RowsCase kRowsCases[] = {
    {"EverythingNewestFirst", "", false, {4, 3, 2, 1, 0}},
    {"PlatformSubjectsHidden", "", true, {3, 2}},
    {"SearchIsCaseInsensitive", "CURL", false, {3, 2}},
    {"SearchAndToggleTogether", "bin", true, {3}},
    {"SearchTakenAsTyped", " curl", false, {}},
    {"NothingMatches", "no such text", false, {}},
};

class Rows : public ::testing::TestWithParam<RowsCase> { };

TEST_P(Rows, FollowTheRule)
{
    const RowsCase& c = GetParam();
    Events events;
    std::vector<const ESEvent*> buffer{
        events.add("exec", proc(10, "/bin/zsh", false), proc(10, "/bin/ls", true)),
        events.add("exec", proc(11, "/sbin/launchd", true)),
        events.add("open", proc(12, "/opt/curl", false)),
        events.add("exec", proc(13, "/sbin/launchd", true), proc(13, "/usr/local/bin/curl", false)),
        events.add("open", proc(14, "/usr/libexec/mds", true)),
    };
    const LiveRows::Filter filter(c.search, c.hidePlatform, UserResolver::shared());
    std::vector<std::int64_t> want;
    for (std::int64_t offset : c.want)
        want.push_back(10000000 + offset);
    EXPECT_EQ(ids(LiveRows::rows(buffer, filter)), want);
}

INSTANTIATE_TEST_SUITE_P(LiveRows, Rows, ::testing::ValuesIn(kRowsCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LiveRowsLimit, SevenThousandMatchesShowTheNewestFiveThousand)
{
    Events events;
    std::vector<const ESEvent*> buffer;
    for (int i = 0; i < 7000; ++i)
        buffer.push_back(events.add("open", proc(i, "/opt/tool", false)));
    const LiveRows::Rows rows = LiveRows::rows(buffer, LiveRows::Filter("", false, UserResolver::shared()));
    ASSERT_EQ(rows.size(), 5000u);
    EXPECT_EQ(rows.front(), buffer.back());
    EXPECT_EQ(rows.back(), buffer[2000]);
}

// ---- The incremental update equals the whole rule ----

struct UpdateCase {
    const char* name;
    std::size_t limit; // small, so the cut and the trims happen often
    std::size_t bufferLimit;
    const char* search;
    bool hidePlatform;
    unsigned seed;
};

const UpdateCase kUpdateCases[] = {
    {"EverythingUnderTheCut", 1000, 60, "", false, 1},
    {"CutBelowTheBuffer", 25, 60, "", false, 2},
    {"FilteredAndCut", 10, 80, "tool", true, 3},
    {"RareMatches", 5, 200, "rare", false, 4},
    {"NothingMatches", 10, 50, "absent", false, 5},
};

class Update : public ::testing::TestWithParam<UpdateCase> { };

// Random batches (some larger than the buffer), trims and clears, as the
// monitor makes them: each step appends a batch and drops the oldest past
// the buffer limit, or empties the buffer.
TEST_P(Update, EqualsTheWholeRuleAfterEveryStep)
{
    const UpdateCase& c = GetParam();
    std::mt19937 random{c.seed};
    Events events;
    const LiveRows::Filter filter(c.search, c.hidePlatform, UserResolver::shared());
    std::vector<const ESEvent*> buffer;
    LiveRows::Rows rows;
    for (int step = 0; step < 300; ++step) {
        const std::optional<EventID> newest
            = buffer.empty() ? std::nullopt : std::optional(buffer.back()->id);
        if (random() % 20 == 0) {
            buffer.clear();
        } else {
            const std::size_t batch = random() % 7 == 0 ? c.bufferLimit + random() % 10 : random() % 12;
            for (std::size_t i = 0; i < batch; ++i) {
                const unsigned pick = random() % 10;
                const std::string path = pick == 0 ? "/opt/rare" : pick < 6 ? "/opt/tool" : "/usr/bin/tool";
                buffer.push_back(events.add("open", proc(static_cast<std::int32_t>(i), path, pick >= 6)));
            }
            if (buffer.size() > c.bufferLimit)
                buffer.erase(buffer.begin(), buffer.end() - static_cast<std::ptrdiff_t>(c.bufferLimit));
        }
        const LiveRows::Update update = LiveRows::update(rows, newest, buffer, filter, c.limit);
        rows = LiveRows::applied(rows, update);
        ASSERT_EQ(ids(rows), ids(LiveRows::rows(buffer, filter, c.limit))) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(LiveRows, Update, ::testing::ValuesIn(kUpdateCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
