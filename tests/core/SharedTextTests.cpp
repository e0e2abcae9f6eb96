#include "Model/SharedText.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

// A handle reads, compares, hashes and joins as the characters it holds.
TEST(SharedText, ReadsAsItsCharacters)
{
    const SharedText empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_TRUE(SharedText("").sharesWith(empty)); // the empty text holds nothing

    const SharedText path("/bin/zsh");
    const SharedText same(std::string("/bin/zsh"));
    EXPECT_FALSE(path.sharesWith(same)); // made apart, outside any interner
    EXPECT_EQ(path, same);
    EXPECT_EQ(path, "/bin/zsh");
    EXPECT_EQ(path, "/bin/zsh"s);
    EXPECT_EQ(path, std::string_view("/bin/zsh"));
    EXPECT_NE(path, "/bin/zs");
    EXPECT_LT(SharedText("/bin/a"), path);
    EXPECT_GT(path, "/bin/a");
    EXPECT_EQ(std::hash<SharedText>{}(path), std::hash<std::string_view>{}("/bin/zsh"));
    EXPECT_EQ(path + " -l", "/bin/zsh -l");
    EXPECT_EQ("exec " + path, "exec /bin/zsh");
    EXPECT_EQ(fmt::format("[{:>10}]", path), "[  /bin/zsh]");
    EXPECT_EQ(path.substr(5), "zsh");
    EXPECT_TRUE(path.ends_with("zsh"));
    EXPECT_EQ(path.c_str()[path.size()], '\0');

    const std::string withZero("a\0b", 3);
    const SharedText shortWithZero(withZero);
    EXPECT_EQ(shortWithZero.view(), withZero); // a zero inside is kept
    const std::string longWithZero("/tmp/a\0b", 8);
    const SharedText longText(longWithZero);
    EXPECT_EQ(longText.view(), longWithZero);

    std::optional<SharedText> signingID;
    EXPECT_NE(signingID, "com.apple.zsh");
    signingID = "com.apple.zsh"s;
    EXPECT_EQ(signingID, "com.apple.zsh");
}

// Texts up to kInlineSize bytes are held in the handle, longer ones in a
// block; both read alike, and a short text's copy and move carry it along.
TEST(SharedText, ShortTextsAreHeldInTheHandle)
{
    struct Case {
        std::string_view text;
        bool isInline;
    };
    const Case cases[] = {{"", false}, {"a", true}, {"yes", true}, {"rename", true}, {"renamed", false},
        {"/usr/libexec/sshd-session", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SharedText text(c.text);
        EXPECT_EQ(text.isInline(), c.isInline);
        EXPECT_EQ(text.view(), c.text);
        EXPECT_EQ(text.size(), c.text.size());
        EXPECT_EQ(std::string_view(text.c_str()), c.text); // ends with a zero
        const SharedText copy = text;
        EXPECT_EQ(copy, text);
        EXPECT_TRUE(copy.sharesWith(text));
        SharedText source = text;
        const SharedText moved = std::move(source);
        EXPECT_EQ(moved.view(), c.text);
        EXPECT_TRUE(source.empty()); // NOLINT: the moved-from state is what is checked
    }
    EXPECT_LT(SharedText("open"), SharedText("openssh_login"));
    EXPECT_EQ(SharedText("exec") + " ls", "exec ls");
    EXPECT_EQ(std::hash<SharedText>{}(SharedText("yes")), std::hash<std::string_view>{}("yes"));
}

// A short text lives in its handle, so a view of it lasts only as long as
// the handle stays where it is: no view, pointer or slice is handed out of a
// handle about to go (a function's returned text, a temporary), and the
// compiler turns such code away. Views of a handle that stays put remain
// valid whatever else grows.
template <class T>
concept ViewOfTemporary = requires
{
    std::declval<T>().view();
};
template <class T>
concept ConvertsFromTemporary = std::is_convertible_v<T, std::string_view>;
template <class T>
concept PointerIntoTemporary = requires
{
    std::declval<T>().c_str();
}
|| requires
{
    std::declval<T>().data();
}
|| requires
{
    std::declval<T>().begin();
}
|| requires
{
    std::declval<T>().substr(0);
};
static_assert(!ViewOfTemporary<SharedText> && !ViewOfTemporary<const SharedText>);
static_assert(!ConvertsFromTemporary<SharedText> && !ConvertsFromTemporary<const SharedText>);
static_assert(!PointerIntoTemporary<SharedText>);
static_assert(ViewOfTemporary<SharedText&> && ConvertsFromTemporary<const SharedText&>);

TEST(SharedText, ViewsOfKeptHandlesSurviveAGrowingVector)
{
    const std::vector<std::string_view> texts = {"yes", "rename", "/usr/bin/curl", "renamed"};
    const std::vector<SharedText> kept(texts.begin(), texts.end());
    std::vector<std::string_view> views(kept.begin(), kept.end());
    std::vector<SharedText> growing;
    for (int round = 0; round < 64; ++round) {
        for (const SharedText& text : kept)
            growing.push_back(text); // moves and reallocates; `kept` stays put
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(views[i], texts[i]);
}

// Copies share the one block and keep it alive; a move leaves the source empty.
TEST(SharedText, CopiesShareAndOutliveTheOriginal)
{
    std::optional<SharedText> original(SharedText("/usr/bin/curl"));
    const SharedText copy = *original;
    EXPECT_TRUE(copy.sharesWith(*original));
    original.reset();
    EXPECT_EQ(copy, "/usr/bin/curl");

    SharedText moved = copy;
    SharedText target = std::move(moved);
    EXPECT_TRUE(moved.empty()); // NOLINT: the moved-from state is what is checked
    EXPECT_TRUE(target.sharesWith(copy));
    target = target; // NOLINT: a self-assignment keeps the text
    EXPECT_EQ(target, "/usr/bin/curl");
}

// Under an interner's scope equal texts share one copy; outside it each text
// is its own, and the texts outlive the interner.
TEST(TextInterner, EqualTextsUnderAScopeShareOneCopy)
{
    std::vector<SharedText> kept;
    {
        TextInterner interner;
        {
            const TextInterner::Scope scope(interner);
            kept.emplace_back("/tmp/alpha");
            kept.emplace_back(std::string("/tmp/alpha"));
            kept.emplace_back("/tmp/beta");
            {
                TextInterner inner;
                const TextInterner::Scope nested(inner); // the innermost scope holds
                kept.emplace_back("/tmp/alpha");
                EXPECT_EQ(inner.size(), 1u);
            }
            kept.emplace_back("/tmp/beta");
        }
        kept.emplace_back("/tmp/alpha"); // no scope stands any more
        EXPECT_EQ(interner.size(), 2u);
    }
    EXPECT_TRUE(kept[0].sharesWith(kept[1]));
    EXPECT_FALSE(kept[0].sharesWith(kept[2]));
    EXPECT_FALSE(kept[0].sharesWith(kept[3]));
    EXPECT_TRUE(kept[2].sharesWith(kept[4]));
    EXPECT_FALSE(kept[0].sharesWith(kept[5]));
    for (const SharedText& text : kept)
        EXPECT_TRUE(text == "/tmp/alpha" || text == "/tmp/beta") << text;
}

// Threads interning the same texts at once, while the table grows, get one
// copy of each text between them.
TEST(TextInterner, ThreadsInterningAtOnceShareOneCopyOfEachText)
{
    constexpr int kThreads = 8;
    constexpr int kTexts = 3000;
    TextInterner interner;
    std::vector<std::vector<SharedText>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&interner, &mine = made[static_cast<std::size_t>(t)], t] {
            const TextInterner::Scope scope(interner);
            for (int i = 0; i < kTexts; ++i)
                mine.emplace_back(fmt::format("/Users/alice/file-{}", (i * 7 + t * 13) % kTexts));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(interner.size(), static_cast<std::size_t>(kTexts));
    std::vector<const SharedText*> first(kTexts, nullptr);
    for (const auto& mine : made) {
        for (const SharedText& text : mine) {
            const int number = std::stoi(std::string(text.substr(text.rfind('-') + 1)));
            const SharedText*& seen = first[static_cast<std::size_t>(number)];
            if (seen == nullptr)
                seen = &text;
            EXPECT_TRUE(text.sharesWith(*seen)) << text;
        }
    }
}

} // namespace
