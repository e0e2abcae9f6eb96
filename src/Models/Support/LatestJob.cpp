/*
 * Gives all callers one process-wide mutex, created on first use.
 */
#include "Support/LatestJob.h"

#include <mutex>

std::mutex& JobDetail::postLock()
{
    static std::mutex lock;
    return lock;
}
