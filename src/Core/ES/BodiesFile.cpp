/*
 * Decodes the bodies of file events into paths, display rows and a one-line detail. Paths are
 * collected in the BodyDecoder first, because firstPath and joinedPaths build the detail from what
 * has been added so far; the order of the path calls is also the order shown, source before
 * destination. Decoders with nothing to add beyond their paths and rows do not set the detail.
 */
#include "ES/Bodies.h"

#include "ES/BodyDecoder.h"
#include "ES/UserResolver.h"

#include <fmt/format.h>

// File bodies.

namespace {

// "%o" and "0x%x" read a 32-bit value: wider input shows its low 32 bits.
std::string octal(std::int64_t value)
{
    // 420 gives "644". The cast also settles negative input: -1 prints as 37777777777, with no
    // minus sign.
    return fmt::format("{:o}", static_cast<std::uint32_t>(value));
}

// ESParser::join of a file path under `dirKey` and a string under `nameKey`.
std::optional<std::string> joined(const BodyDecoder& d, std::string_view dirKey, std::string_view nameKey)
{
    // Held in a named local because join receives a view of it, which must stay valid during the
    // call.
    const auto dir = d.file(dirKey);
    return ESParser::join(dir ? std::optional<std::string_view>(*dir) : std::nullopt, d.string(nameKey));
}

} // namespace

void Bodies::open(BodyDecoder& d)
{
    d.path(d.value("file"));
    // A missing fflag is described as 0, so the row and the detail always have a flags text.
    const std::string flags = ESParser::fflagDescription(d.int64("fflag").value_or(0));
    d.always("Flags", flags);
    d.event.detail = fmt::format("{} ({})", d.firstPath(), flags);
}

void Bodies::close(BodyDecoder& d)
{
    d.path(d.value("target"));
    // A missing value counts as not modified. This row is always present, while the
    // mapped-writable row below appears only when true.
    const bool modified = d.boolean("modified").value_or(false);
    d.always("Modified", modified ? "yes" : "no");
    if (d.boolean("was_mapped_writable").value_or(false))
        d.add("Was mapped writable", "yes");
    d.event.detail = modified ? d.firstPath() + " (modified)" : d.firstPath();
}

void Bodies::create(BodyDecoder& d)
{
    const auto destination = d.dict("destination");
    // Without a destination there is neither a path nor a mode to show, so the event is left as it
    // was.
    if (!destination)
        return;
    d.addPath(ESParser::destination(destination));
    // The mode is read only from new_path; a destination in another form gets its path but no mode
    // row.
    if (const auto newPath = destination->dict("new_path")) {
        if (const auto mode = newPath->int64("mode"))
            d.add("Mode", octal(*mode));
    }
}

void Bodies::targetPath(BodyDecoder& d)
{
    d.path(d.value("target"));
}

void Bodies::readlink(BodyDecoder& d)
{
    d.path(d.value("source"));
}

void Bodies::rename(BodyDecoder& d)
{
    d.path(d.value("source"));
    // Without a destination only the source has been added when the paths are joined.
    if (const auto destination = d.dict("destination"))
        d.addPath(ESParser::destination(destination));
    d.event.detail = d.joinedPaths(" → ");
}

void Bodies::link(BodyDecoder& d)
{
    d.path(d.value("source"));
    d.addPath(joined(d, "target_dir", "target_filename"));
    d.event.detail = d.joinedPaths(" ⇒ ");
}

void Bodies::clone(BodyDecoder& d)
{
    d.path(d.value("source"));
    d.addPath(joined(d, "target_dir", "target_name"));
    d.event.detail = d.joinedPaths(" → ");
}

void Bodies::copyfile(BodyDecoder& d)
{
    d.path(d.value("source"));
    // A target_file entry takes precedence; otherwise the path is put together from the directory
    // and the name.
    if (auto targetFile = d.file("target_file"))
        d.addPath(std::move(targetFile));
    else
        d.addPath(joined(d, "target_dir", "target_name"));
    if (const auto mode = d.int64("mode"))
        d.add("Mode", octal(*mode));
    d.event.detail = d.joinedPaths(" → ");
}

void Bodies::exchangedata(BodyDecoder& d)
{
    d.path(d.value("file1"));
    d.path(d.value("file2"));
    d.event.detail = d.joinedPaths(" ⇄ ");
}

void Bodies::setmode(BodyDecoder& d)
{
    d.path(d.value("target"));
    // A missing mode is shown as 0 here, whereas copyfile leaves the row out. A mode of 420 on /a
    // gives "chmod 644 /a".
    const std::string mode = octal(d.int64("mode").value_or(0));
    d.always("Mode", mode);
    d.event.detail = fmt::format("chmod {} {}", mode, d.firstPath());
}

void Bodies::setowner(BodyDecoder& d)
{
    d.path(d.value("target"));
    // A missing uid or gid is read as 0 and described like any other id.
    const std::uint32_t uid = d.uint32("uid").value_or(0);
    const std::uint32_t gid = d.uint32("gid").value_or(0);
    const UserResolver& users = d.users;
    d.always("Owner", fmt::format("{} : {}", users.describe(uid), users.describeGroup(gid)));
    // The detail uses the short user name but the bare group number; the descriptions of both are
    // in the Owner row.
    d.event.detail = fmt::format("chown {}:{} {}", users.shortName(uid), gid, d.firstPath());
}

void Bodies::setflags(BodyDecoder& d)
{
    d.path(d.value("target"));
    if (const auto flags = d.int64("flags"))
        d.add("Flags", BodyDecoder::hex32(*flags));
}

void Bodies::setacl(BodyDecoder& d)
{
    d.path(d.value("target"));
    // Only the value 1 means clear; any other number, and a missing one, reads as set.
    d.always("Operation", d.int64("set_or_clear") == 1 ? "clear" : "set");
}

void Bodies::extattr(BodyDecoder& d)
{
    d.path(d.value("target"));
    const std::string_view attribute = d.string("extattr").value_or("?");
    d.always("Attribute", attribute);
    d.event.detail = fmt::format("{} [{}]", d.firstPath(), attribute);
}

void Bodies::access(BodyDecoder& d)
{
    d.path(d.value("target"));
    if (const auto mode = d.int64("mode"))
        d.add("Mode", fmt::format("{}", *mode));
}

void Bodies::lookup(BodyDecoder& d)
{
    // The looked-up name is relative, so it is joined to source_dir to give one path.
    d.addPath(joined(d, "source_dir", "relative_target"));
}

void Bodies::fcntl(BodyDecoder& d)
{
    d.path(d.value("target"));
    if (const auto command = d.int64("cmd"))
        d.add("Command", fmt::format("{}", *command));
}

void Bodies::fileProviderMaterialize(BodyDecoder& d)
{
    d.event.instigator = d.process("instigator");
    d.path(d.value("source"));
    d.path(d.value("target"));
}

void Bodies::fileProviderUpdate(BodyDecoder& d)
{
    d.path(d.value("source"));
    // target_path is plain text rather than a file entry like the source, so it goes through
    // addPath.
    d.addPath(d.text("target_path"));
}
