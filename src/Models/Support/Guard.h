#pragma once

#include "Support/JobFailure.h"

#include <exception>
#include <utility>

// The edge of a slot, a timer, a queued hand-off or a callback of the GUI
// thread: nothing thrown may pass it, since an exception unwinding through
// Qt's event loop ends the program. `run` calls `work`; what it throws
// becomes the same JobFailure the background jobs report ("not enough
// memory", or the thrown text in words) and goes to `failed`, which names it
// on the screen that owns the step. A `failed` that throws in turn (it may
// allocate where memory has just run out) is dropped: the step then ends
// with what it had, which is all there is left to do at an edge.
namespace Guard {

// True when `work` returned.
template <class Work, class Failed> bool run(Work&& work, Failed&& failed) noexcept
{
    try {
        std::forward<Work>(work)();
        return true;
    } catch (...) {
        const JobFailure failure = JobFailure::ofCurrentException();
        try {
            std::forward<Failed>(failed)(failure);
        } catch (...) { }
        return false;
    }
}

} // namespace Guard
