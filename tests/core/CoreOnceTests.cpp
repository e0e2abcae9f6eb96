// The window's module holds a copy of the core but must reach the
// executable's: what main sets on a core singleton before it loads the
// module is what the window sees. This program is the host, linked as the
// executable is; the probe module is linked as the window's is.
#include "ES/UserResolver.h"
#include "Support/WorkerPool.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <string_view>

namespace {

void* probeModule()
{
    static void* module = ::dlopen(QUESSABRIN_CORE_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL);
    return module;
}

struct SingletonCase {
    std::string_view name;
    const char* probe;
    const void* (*host)();
};

const SingletonCase kSingletonCases[] = {
    {"WorkerPool", "quessabrinProbeWorkerPool",
        [] { return static_cast<const void*>(&WorkerPool::shared()); }},
    {"UserResolver", "quessabrinProbeUserResolver",
        [] { return static_cast<const void*>(&UserResolver::shared()); }},
};

class CoreOnce : public testing::TestWithParam<SingletonCase> { };

TEST_P(CoreOnce, TheModuleReachesTheHostsSingleton)
{
    const SingletonCase& c = GetParam();
    void* module = probeModule();
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto* probe = reinterpret_cast<const void* (*)()>(::dlsym(module, c.probe));
    ASSERT_NE(probe, nullptr) << ::dlerror();
    EXPECT_EQ(probe(), c.host());
}

INSTANTIATE_TEST_SUITE_P(Module, CoreOnce, testing::ValuesIn(kSingletonCases),
    [](const auto& info) { return std::string(info.param.name); });

// A name the host puts in the shared resolver before it loads the window is
// the window's answer.
TEST(CoreOnceState, ANameSetByTheHostIsTheModules)
{
    UserResolver::shared().setUserName(424242, std::string("host-set"));
    void* module = probeModule();
    ASSERT_NE(module, nullptr) << ::dlerror();
    auto* probe = reinterpret_cast<bool (*)(std::uint32_t, char*, std::size_t)>(
        ::dlsym(module, "quessabrinProbeUserName"));
    ASSERT_NE(probe, nullptr) << ::dlerror();
    char name[64];
    ASSERT_TRUE(probe(424242, name, sizeof name));
    EXPECT_STREQ(name, "host-set");
    UserResolver::shared().forgetUserName(424242);
}

} // namespace
