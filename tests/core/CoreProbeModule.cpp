// A module that holds a copy of the core, linked as the window's module is:
// it answers which of the process's core singletons its code reaches.
#include "ES/UserResolver.h"
#include "Support/WorkerPool.h"

extern "C" const void* quessabrinProbeWorkerPool()
{
    return &WorkerPool::shared();
}

extern "C" const void* quessabrinProbeUserResolver()
{
    return &UserResolver::shared();
}

extern "C" bool quessabrinProbeUserName(std::uint32_t uid, char* name, std::size_t size)
{
    const std::optional<std::string> found = UserResolver::shared().name(uid);
    if (!found || found->size() >= size)
        return false;
    found->copy(name, found->size());
    name[found->size()] = '\0';
    return true;
}
