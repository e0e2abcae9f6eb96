#pragma once

// Runs code in a child process under an address-space limit (RLIMIT_AS).
// AddressSanitizer reserves terabytes of address space, so tests that use
// this skip under it (AddressLimitTest).

#include "Support/WorkerPool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QUESSABRIN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUESSABRIN_TEST_ASAN 1
#endif
#endif

// The fixture of the tests that run under an address-space limit, which it
// skips under AddressSanitizer.
class AddressLimitTest : public testing::Test {
protected:
    void SetUp() override
    {
#if defined(QUESSABRIN_TEST_ASAN)
        GTEST_SKIP() << "the sanitizer reserves more address space than any limit leaves";
#endif
    }
};

// Runs `body` in a child process whose address space is held to what it
// uses when the body starts and `headroom` more; the child writes its
// findings to a pipe. Returns what it wrote, and how it ended in `status`.
//
// The child is this test program run again for the calling test alone: a
// forked copy of a process whose worker threads exist would wait for ever on
// their locks and condition variables, which no thread of the copy holds.
// Run again, the test calls this function afresh, which runs the body there.
inline std::string underAddressLimit(
    std::size_t headroom, const std::function<std::string()>& body, int& status)
{
    constexpr const char* kChildFD = "QUESSABRIN_TEST_LIMITED_FD";
    if (const char* fd = std::getenv(kChildFD)) {
        // The pool's threads and their stacks exist before the limit holds.
        WorkerPool::shared().parallelFor(64, 0, [](std::size_t) {});
        std::size_t used = 0;
        std::ifstream statusFile("/proc/self/status");
        for (std::string line; std::getline(statusFile, line);) {
            if (line.starts_with("VmSize:"))
                used = std::stoull(line.substr(7)) * 1024;
        }
        const rlimit limit{used + headroom, used + headroom};
        ::setrlimit(RLIMIT_AS, &limit);
        std::string out;
        try {
            out = body();
        } catch (const std::exception& error) {
            out = std::string("threw: ") + error.what();
        }
        [[maybe_unused]] const auto written = ::write(std::atoi(fd), out.data(), out.size());
        ::_exit(0);
    }
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    // Everything the child needs is made here: between fork and exec it may
    // only call what is async-signal-safe, as another thread may have held
    // the allocator's or the environment's lock when it forked.
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "no /dev/null";
    }
    // The one test runs whatever shard the parent is, and writes no report.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        const std::string_view name = variable.substr(0, variable.find('='));
        if (name != kChildFD && name != "GTEST_SHARD_INDEX" && name != "GTEST_TOTAL_SHARDS"
            && name != "GTEST_SHARD_STATUS_FILE" && name != "GTEST_OUTPUT")
            environment.emplace_back(variable);
    }
    environment.push_back(std::string(kChildFD) + "=" + std::to_string(fds[1]));
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* const argv[] = {self, filter.data(), nullptr};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execve(self, argv, envp.data());
        ::_exit(127);
    }
    ::close(quiet);
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return "no fork";
    }
    std::string out;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    ::waitpid(child, &status, 0);
    return out;
}
