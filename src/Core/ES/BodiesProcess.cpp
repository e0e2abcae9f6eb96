/*
 * Turns the bodies of process and memory events (exec, fork, exit, signals, task ports, ID
 * changes, mappings) into event fields. Each function takes a BodyDecoder, stores the process
 * acted on in the event's target where the body names one, adds labelled rows in call order, and
 * finally composes the one-line detail. The detail comes last because it is built from what was
 * stored earlier: the target, the first path or the text already used for a row. Missing values
 * become defaults such as 0 or "?" instead of stopping the decode.
 */
#include "ES/Bodies.h"

#include "ES/BodyDecoder.h"
#include "ES/Formatters.h"

#include <fmt/format.h>

#include <cstddef>

// Process and memory bodies.

namespace {

// "0x%x" reads a 32-bit value: wider input shows its low 32 bits, unsigned.
std::string arrowToTarget(std::string_view what, const ESProcessInfo* target)
{
    return fmt::format("{} → {}", what, BodyDecoder::targetLabel(target));
}

} // namespace

void Bodies::exec(BodyDecoder& d)
{
    ESEvent& event = d.event;
    event.target = d.process("target");
    event.args = d.strings("args");
    // The environment is only counted and searched for the loader's variables,
    // so it is walked in place rather than copied (often 30+ entries).
    std::size_t environmentSize = 0;
    if (const auto env = d.body.array("env")) {
        for (const JSONValue element : *env) {
            const auto entry = element.string();
            if (!entry)
                continue;
            // Counted before the prefix test, so the total includes the loader's variables as
            // well; elements that are not strings are left out.
            ++environmentSize;
            if (entry->starts_with("DYLD_"))
                event.dyldEnv.emplace_back(*entry);
        }
    }
    event.cwd = d.file("cwd");
    // The executable goes in ahead of the script, so firstPath() yields the program and not the
    // script it runs.
    if (event.target)
        event.paths.push_back(event.target->path);
    const auto script = d.file("script");
    d.addPath(script);

    d.add("Script", script);
    d.add("Working directory", event.cwd);
    d.add("dyld exec path", d.string("dyld_exec_path"));
    if (!event.dyldEnv.empty())
        d.add("DYLD environment", joinStrings(event.dyldEnv, " "));
    if (environmentSize > 0)
        d.add("Environment", fmt::format("{} variables", environmentSize));

    // The command line is preferred; without arguments the target's path stands in, and with
    // neither the detail stays empty.
    if (!event.args.empty())
        event.detail = SharedText::joined(event.args, ' ');
    else if (event.target)
        event.detail = event.target->path;
}

void Bodies::fork(BodyDecoder& d)
{
    d.event.target = d.process("child");
    d.event.detail = fmt::format("child pid {}", d.event.target ? d.event.target->pid : 0);
}

void Bodies::exit(BodyDecoder& d)
{
    // A raw wait status, not an exit code: 256 reads as "exit 1". The row copies the text, so it
    // can be moved into the detail afterwards.
    std::string status = ESParser::waitStatus(d.int64("stat").value_or(0));
    d.always("Status", status);
    d.event.detail = std::move(status);
}

void Bodies::signal(BodyDecoder& d)
{
    d.event.target = d.process("target");
    d.event.instigator = d.process("instigator");
    const std::int64_t number = d.int64("sig").value_or(0);
    const std::string name = Signals::name(number);
    d.always("Signal", fmt::format("{} ({})", name, number));
    // The target must already be stored, since its label is read back here; a missing one shows as
    // "?".
    d.event.detail = arrowToTarget(name, d.event.target.get());
}

void Bodies::getTask(BodyDecoder& d)
{
    d.event.target = d.process("target");
    const std::string type = ESParser::name(ESParser::getTaskTypes, d.int64("type"));
    d.always("Type", type);
    d.event.detail = arrowToTarget(type, d.event.target.get());
}

void Bodies::targetOnly(BodyDecoder& d)
{
    d.event.target = d.process("target");
    d.event.detail = "→ " + BodyDecoder::targetLabel(d.event.target.get());
}

void Bodies::procCheck(BodyDecoder& d)
{
    d.event.target = d.process("target");
    if (const auto type = d.int64("type"))
        d.add("Type", fmt::format("{}", *type));
    if (const auto flavor = d.int64("flavor"))
        d.add("Flavor", fmt::format("{}", *flavor));
    d.event.detail = "→ " + BodyDecoder::targetLabel(d.event.target.get());
}

void Bodies::procSuspendResume(BodyDecoder& d)
{
    d.event.target = d.process("target");
    const std::string type = ESParser::name(ESParser::suspendTypes, d.int64("type"));
    d.always("Type", type);
    d.event.detail = arrowToTarget(type, d.event.target.get());
}

void Bodies::setID(BodyDecoder& d)
{
    // "setuid" → key "uid", label "UID"; the same for euid, gid and egid.
    const std::string_view type = d.event.type;
    // The length test keeps substr(3) from throwing on a shorter type; "seteuid" gives the key
    // "euid" and the label "EUID".
    const std::string_view key = type.size() > 3 ? type.substr(3) : std::string_view{};
    std::string label(key);
    for (char& c : label)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // eslogger names the value after the call in some versions and plainly
    // "uid"/"gid" in others.
    auto value = d.uint32(key);
    // The first key present wins. A "setegid" body holding only "gid": 20 misses "egid" and "uid",
    // then yields 20, shown as "setegid(20)" with the row still labelled "EGID".
    if (!value)
        value = d.uint32("uid");
    if (!value)
        value = d.uint32("gid");
    const std::uint32_t id = value.value_or(0);
    d.add(label, fmt::format("{}", id));
    d.event.detail = fmt::format("{}({})", type, id);
}

void Bodies::setREID(BodyDecoder& d)
{
    // Every type other than "setreuid" reads the group keys; the dispatch table sends only
    // "setregid" besides it. Both IDs go into the detail alone, without rows.
    const bool user = d.event.type == "setreuid";
    const std::uint32_t real = d.uint32(user ? "ruid" : "rgid").value_or(0);
    const std::uint32_t effective = d.uint32(user ? "euid" : "egid").value_or(0);
    d.event.detail = fmt::format("{}({}, {})", d.event.type, real, effective);
}

void Bodies::directory(BodyDecoder& d)
{
    d.path(d.value("target"));
}

void Bodies::pty(BodyDecoder& d)
{
    if (const auto device = d.int64("dev"))
        d.add("Device", BodyDecoder::hex32(*device));
}

void Bodies::mmap(BodyDecoder& d)
{
    // The path has to be added before the detail is formatted, because firstPath() reads it back
    // from the event.
    d.path(d.value("source"));
    const std::string protection = ESParser::protDescription(d.int64("protection").value_or(0));
    d.always("Protection", protection);
    if (const auto maximum = d.int64("max_protection"))
        d.add("Max protection", ESParser::protDescription(*maximum));
    if (const auto flags = d.int64("flags"))
        d.add("Flags", BodyDecoder::hex32(*flags));
    d.event.detail = fmt::format("{} {}", protection, d.firstPath());
}

void Bodies::mprotect(BodyDecoder& d)
{
    const std::string protection = ESParser::protDescription(d.int64("protection").value_or(0));
    d.always("Protection", protection);
    const auto address = d.uint64("address");
    // The detail needs some text even without an address, so "?" stands in there while the
    // "Address" row is left out.
    const std::string addressText = address ? fmt::format("0x{:x}", *address) : std::string("?");
    if (address)
        d.add("Address", addressText);
    if (const auto size = d.uint64("size"))
        d.add("Size", fmt::format("{} bytes", *size));
    d.event.detail = fmt::format("{} at {}", protection, addressText);
}
