#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Polls `done` until it holds or `limit` has passed; returns whether it held.
// `between` runs between two polls: a short sleep by default, a turn of the
// event loop in the model tests (whose results arrive through it).
inline bool waitUntil(
    const std::function<bool()>& done, std::chrono::milliseconds limit,
    const std::function<void()>& between = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); })
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        between();
    }
}
