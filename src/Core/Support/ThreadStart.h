#pragma once

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

// Starts the program's own threads (the worker pool's, the live reader). A
// start fails as std::thread's does when the system has no thread to give:
// std::system_error with EAGAIN, which each caller turns into a named
// failure. Tests make the next starts fail that way.
namespace ThreadStart {

inline std::atomic<int> refused{0};

// Tests: the next `count` starts fail.
inline void refuseNext(int count)
{
    refused.store(count);
}

template <class Body> std::thread start(Body&& body)
{
    for (int left = refused.load(); left > 0;) {
        if (refused.compare_exchange_weak(left, left - 1))
            throw std::system_error(EAGAIN, std::generic_category(), "thread start refused");
    }
    return std::thread(std::forward<Body>(body));
}

} // namespace ThreadStart
