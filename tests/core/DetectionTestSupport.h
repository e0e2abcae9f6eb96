/*
 * Builds events by hand, runs the detections over them and renders the findings as text, so that a
 * test can compare plain strings. An Ev starts with an ordinary signed process as its actor, its
 * chained methods fill in the rest, and it converts to the ESEvent that runOn takes. The string
 * form covers rule, severity, technique and summary; a test of another field must read the Finding
 * itself.
 */
#pragma once

#include "Analysis/Detections.h"
#include "ES/UserResolver.h"

#include <fmt/format.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

namespace detection_test {

// A fixed instant instead of the clock, so event times repeat from run to run.
inline const TimePoint kStart = TimePoint{} + std::chrono::seconds(1'700'000'000);

inline std::string_view severityName(Severity severity)
{
    // The severity's number is the index, so the names must keep the order of the values, from
    // info at 0 to critical at 4.
    static constexpr std::string_view kNames[] = {"info", "low", "medium", "high", "critical"};
    return kNames[raw(severity)];
}

// One finding as one readable line, so a failing table prints a diff of lines.
inline std::string line(const Finding& f)
{
    return fmt::format(
        "{} [{}] {}: {}", f.rule, severityName(f.severity), f.technique.value_or("-"), f.summary);
}

inline std::vector<std::string> lines(const std::vector<Finding>& findings)
{
    std::vector<std::string> out;
    for (const Finding& f : findings)
        out.push_back(line(f));
    return out;
}

// The pointers refer to the elements of events, so that vector must stay alive and unchanged
// during the run.
inline std::vector<Finding> runOn(const std::vector<ESEvent>& events)
{
    std::vector<const ESEvent*> pointers;
    for (const ESEvent& e : events)
        pointers.push_back(&e);
    return Detections::run(pointers, UserResolver::shared());
}

inline ESProcessInfo process(std::string path, std::int32_t pid = 100)
{
    ESProcessInfo p;
    p.path = std::move(path);
    p.pid = pid;
    p.pidversion = 1;
    p.auid = 501;
    p.euid = 501;
    p.ruid = 501;
    p.csFlags = 0x1;
    p.signingID = "com.example.tool";
    p.teamID = "TEAM123456";
    return p;
}

inline ESProcessInfo platform(std::string path, std::int32_t pid = 100)
{
    ESProcessInfo p = process(std::move(path), pid);
    p.isPlatform = true;
    p.signingID = "com.apple.tool";
    p.teamID.reset();
    return p;
}

// Flags, signing ID and team go together here; adhoc below keeps the signing ID and drops the
// team.
inline ESProcessInfo unsignedProcess(std::string path, std::int32_t pid = 200)
{
    ESProcessInfo p = process(std::move(path), pid);
    p.csFlags = 0;
    p.signingID.reset();
    p.teamID.reset();
    return p;
}

inline ESProcessInfo adhoc(std::string path, std::int32_t pid = 200)
{
    ESProcessInfo p = process(std::move(path), pid);
    p.csFlags = 0x3;
    p.teamID.reset();
    return p;
}

// Small fluent builder of hand-made events.
struct Ev {
    ESEvent e;

    explicit Ev(std::string type, std::int64_t id = 1, double seconds = 0)
    {
        e.type = std::move(type);
        e.id = EventID{id};
        // Fractions of a second survive: 0.5 becomes 500,000,000 ns after kStart.
        e.time = kStart
            + std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
        e.process = process("/usr/local/bin/tool");
    }
    Ev& by(ESProcessInfo p)
    {
        e.process = std::move(p);
        return *this;
    }
    Ev& on(ESProcessInfo p)
    {
        e.target = std::move(p);
        return *this;
    }
    Ev& instigator(ESProcessInfo p)
    {
        e.instigator = std::move(p);
        return *this;
    }
    Ev& ok(bool value)
    {
        e.success = value;
        return *this;
    }
    Ev& address(std::string a)
    {
        e.address = std::move(a);
        return *this;
    }
    Ev& user(std::string u)
    {
        e.username = std::move(u);
        return *this;
    }
    // Appends, so call order counts: a rename takes its source first and its destination second.
    // args and dyld replace their lists instead.
    Ev& path(std::string p)
    {
        e.paths.push_back(std::move(p));
        return *this;
    }
    Ev& args(std::initializer_list<std::string> a)
    {
        e.args.assign(a.begin(), a.end());
        return *this;
    }
    Ev& dyld(std::initializer_list<std::string> d)
    {
        e.dyldEnv.assign(d.begin(), d.end());
        return *this;
    }
    Ev& row(std::string key, std::string value)
    {
        e.fields.push_back({std::move(key), std::move(value)});
        return *this;
    }
    Ev& detail(std::string d)
    {
        e.detail = std::move(d);
        return *this;
    }
    // Implicit, so that a chain of calls can stand directly in a braced list of ESEvent. It
    // copies, because the builder is usually a temporary.
    operator ESEvent() const { return e; }
};

} // namespace detection_test
