#pragma once

// Hand-built events for the statistics and process-tree tests: the detail
// rows these analyses read ("Modified", "Status") are set directly.

#include "Model/ESEvent.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace testevents {

inline TimePoint nanos(std::int64_t count)
{
    return TimePoint(std::chrono::nanoseconds(count));
}
inline TimePoint seconds(std::int64_t count)
{
    return TimePoint(std::chrono::seconds(count));
}

inline ESProcessInfo process(std::int32_t pid, std::int32_t version, std::int32_t ppid, std::string path)
{
    ESProcessInfo p;
    p.pid = pid;
    p.pidversion = version;
    p.ppid = ppid;
    p.originalPPID = ppid;
    p.path = std::move(path);
    return p;
}

inline ESProcessInfo withParent(ESProcessInfo p, std::int32_t pid, std::int32_t version)
{
    p.parentPID = pid;
    p.parentPIDVersion = version;
    return p;
}

// Events in the order added, one second apart unless a time is given; the
// pointer list is what the analyses take. A deque keeps the pointers valid
// while events are added.
class Script {
public:
    explicit Script(TimePoint start = seconds(1'700'000'000))
        : m_clock(start)
    { }

    ESEvent& add(std::string type, ESProcessInfo actor)
    {
        ESEvent& e = m_events.emplace_back();
        e.id = EventID{static_cast<std::int64_t>(m_events.size())};
        e.type = std::move(type);
        e.time = m_clock;
        if (m_clock < TimePoint::max() - std::chrono::seconds(1))
            m_clock += std::chrono::seconds(1);
        e.process = std::move(actor);
        return e;
    }
    ESEvent& at(TimePoint time, std::string type, ESProcessInfo actor = process(1, 1, 0, "/sbin/launchd"))
    {
        m_clock = time;
        return add(std::move(type), std::move(actor));
    }
    ESEvent& fork(const ESProcessInfo& parent, ESProcessInfo child)
    {
        ESEvent& e = add("fork", parent);
        e.target = std::move(child);
        return e;
    }
    ESEvent& exec(const ESProcessInfo& before, ESProcessInfo image, std::vector<std::string> args = {})
    {
        ESEvent& e = add("exec", before);
        e.target = std::move(image);
        e.args.assign(args.begin(), args.end());
        return e;
    }
    ESEvent& exit(const ESProcessInfo& p, std::optional<std::string> status)
    {
        ESEvent& e = add("exit", p);
        if (status)
            e.fields.push_back(KV{"Status", *status});
        return e;
    }

    std::vector<const ESEvent*> list() const
    {
        std::vector<const ESEvent*> pointers;
        for (const ESEvent& e : m_events)
            pointers.push_back(&e);
        return pointers;
    }

private:
    std::deque<ESEvent> m_events;
    TimePoint m_clock;
};

} // namespace testevents
