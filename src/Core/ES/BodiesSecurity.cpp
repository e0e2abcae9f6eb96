/*
 * Decodes the bodies of security, system and IPC events: launch items, privacy permissions,
 * malware findings, profiles, mounts, kernel extensions and service lookups. Each function reads
 * the body through BodyDecoder, adds paths and rows, then writes the detail, often from the same
 * local text so that row and detail agree. Paths are added before the detail because
 * firstPathOrQuestion reads them back from the event. The string views used along the way point
 * into the parsed document, so whatever the event keeps is copied. The two socket decoders write
 * no detail and leave the first path to be shown.
 */
#include "ES/Bodies.h"

#include "ES/BodyDecoder.h"
#include "ES/UserResolver.h"
#include "Support/Ascii.h"

#include <fmt/format.h>

// Security, system and IPC bodies. The per-type checks read several of their
// rows by label ("Item type", "Executable", "Item", "Service", "Right", …).

namespace {

std::string_view orQuestion(std::optional<std::string_view> text)
{
    return text.value_or("?");
}

// The first path, or "?" when the event has none.
std::string firstPathOrQuestion(const BodyDecoder& d)
{
    // An empty first path also becomes "?", so the detail never ends in a blank.
    std::string first = d.firstPath();
    return first.empty() ? std::string("?") : first;
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Characters a URL may hold literally (unreserved, reserved, "%" and UTF-8
// bytes, which eslogger leaves unescaped). Spaces, controls and "\"<>\\^`{|}"
// make it malformed.
bool isURLCharacter(char c)
{
    if (isAlpha(c) || isAsciiDigit(c) || static_cast<unsigned char>(c) >= 0x80)
        return true;
    constexpr std::string_view kMarks = "-._~:/?#[]@!$&'()*+,;=%";
    return kMarks.find(c) != std::string_view::npos;
}

} // namespace

std::optional<std::string> Bodies::urlPath(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // The whole text is checked before anything is cut or decoded. The decoding loop relies on
    // this: it reads two characters past each "%" without testing the bounds.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isURLCharacter(text[i]))
            return std::nullopt;
        // The length test comes first so that an escape cut off at the end, such as "%4", is
        // rejected before its missing digit is read.
        if (text[i] == '%'
            && (i + 2 >= text.size() || hexDigitValue(text[i + 1]) < 0 || hexDigitValue(text[i + 2]) < 0))
            return std::nullopt;
    }

    std::string_view rest = text;
    // A scheme is letters, digits, "+", "-" and "." before the first ":", led
    // by a letter; without one the text is a relative reference.
    if (const std::size_t colon = rest.find(':');
        colon != std::string_view::npos && colon > 0 && isAlpha(rest[0])) {
        bool scheme = true;
        for (const char c : rest.substr(0, colon))
            scheme = scheme && (isAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.');
        if (scheme)
            rest.remove_prefix(colon + 1);
    }
    // Query and fragment are cut while the text is still escaped, so a "%3F" in a file name
    // survives and later becomes a literal "?". No escape is split, since neither delimiter is a
    // hex digit.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        // Only the part from the first slash after the host is path: "//host/x" leaves "/x", and
        // "//host" leaves nothing.
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }

    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%') {
            // Each escape yields one byte, "%20" being 2 * 16 + 0 = 32, a space. Multi-byte UTF-8
            // characters reassemble from consecutive escapes.
            path += static_cast<char>(hexDigitValue(rest[i + 1]) * 16 + hexDigitValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // The size test keeps the root path "/" from becoming empty.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

void Bodies::btmLaunchItem(BodyDecoder& d)
{
    ESEvent& event = d.event;
    event.instigator = d.process("instigator");
    event.target = d.process("app");
    const auto item = d.dict("item");
    const auto executable = d.string("executable_path");
    // Added before the item's own path, so the detail names the executable when there is one and
    // otherwise falls back to the item.
    d.addPath(BodyDecoder::owned(executable));
    const auto itemURL = item ? item->string("item_url") : std::nullopt;
    if (itemURL) {
        auto path = urlPath(*itemURL);
        // A URL that does not parse is kept as its raw text, so the item still has a path. The
        // "Item" row below shows the URL undecoded in either case.
        d.addPath(path ? std::move(path) : std::string(*itemURL));
    }

    const std::string itemType
        = ESParser::name(ESParser::btmItemTypes, item ? item->int64("item_type") : std::nullopt);
    d.always("Item type", itemType);
    d.add("Executable", executable);
    if (item) {
        d.add("Item", itemURL);
        d.add("App", item->string("app_url"));
        d.addYesNo("Legacy", item->boolean("legacy"));
        d.addYesNo("Managed", item->boolean("managed"));
        if (const auto uid = item->uint32("uid"))
            d.add("For user", d.users.describe(*uid));
    }
    const std::string_view verb = event.type.ends_with("add") ? "added" : "removed";
    event.detail = fmt::format("{} {}: {}", verb, itemType, firstPathOrQuestion(d));
}

void Bodies::tccModify(BodyDecoder& d)
{
    d.event.instigator = d.process("instigator");
    d.event.target = d.process("responsible");

    std::string service(d.string("service").value_or("?"));
    constexpr std::string_view kPrefix = "kTCCService";
    // Removes every occurrence of the prefix, so "kTCCServiceCamera" becomes "Camera". The search
    // resumes at the same offset because erasing moves the following text there.
    for (std::size_t at = service.find(kPrefix); at != std::string::npos; at = service.find(kPrefix, at))
        service.erase(at, kPrefix.size());
    const std::string_view identity = d.string("identity").value_or("?");
    const std::string update = ESParser::name(ESParser::tccUpdateTypes, d.int64("update_type"));
    const std::string right = ESParser::name(ESParser::tccRights, d.int64("right"));
    const std::string reason = ESParser::name(ESParser::tccReasons, d.int64("reason"));

    d.add("Service", service);
    d.add("Identity", identity);
    // ESParser::name returns a dash for an absent code, so this row appears even when the body has
    // no identity type.
    d.add("Identity type", ESParser::name(ESParser::tccIdentityTypes, d.int64("identity_type")));
    d.add("Update", update);
    d.add("Right", right);
    d.add("Reason", reason);
    d.event.detail = fmt::format("{}: {} → {} ({}, {})", service, identity, right, update, reason);
}

void Bodies::gatekeeperUserOverride(BodyDecoder& d)
{
    d.path(d.value("file"));
    d.add("SHA-256", d.string("sha256"));
    if (const auto signing = d.dict("signing_info")) {
        d.add("Signing ID", signing->string("signing_id"));
        d.add("Team ID", signing->string("team_id"));
        d.add("CDHash", signing->string("cdhash"));
    }
    d.event.detail = "Gatekeeper override: " + firstPathOrQuestion(d);
}

void Bodies::xpMalware(BodyDecoder& d)
{
    auto path = d.text("detected_path");
    // Tried only when the detected path is absent, so one path at most is added.
    if (!path)
        path = d.text("remediated_path");
    d.addPath(std::move(path));
    // Only a remediation has an outcome; a detection's "success" means nothing.
    if (d.event.type == "xp_malware_remediated")
        d.event.success = d.boolean("success");

    const std::string_view malware = orQuestion(d.string("malware_identifier"));
    d.always("Malware", malware);
    d.add("Signature version", d.string("signature_version"));
    d.add("Incident", d.string("incident_identifier"));
    d.add("Detected executable", d.string("detected_executable"));
    d.add("Action", d.string("action_type"));
    d.add("Result", d.string("result_description"));
    d.event.detail = fmt::format("{}: {}", malware, firstPathOrQuestion(d));
}

void Bodies::profile(BodyDecoder& d)
{
    d.event.instigator = d.process("instigator");
    const auto profile = d.dict("profile");
    std::optional<std::string_view> name;
    if (profile) {
        name = profile->string("display_name");
        // The identifier stands in only when the display name is absent; a display name that is
        // present but empty is kept.
        if (!name)
            name = profile->string("identifier");
    }
    const std::string_view profileName = orQuestion(name);
    d.always("Profile", profileName);
    if (profile) {
        d.add("Identifier", profile->string("identifier"));
        d.add("Organization", profile->string("organization"));
        d.add("Scope", profile->string("scope"));
    }
    // Without a profile map the source is passed on as absent and the row shows a dash instead of
    // being left out.
    d.always("Source",
        ESParser::name(ESParser::profileSources, profile ? profile->int64("install_source") : std::nullopt));
    if (d.boolean("is_update").value_or(false))
        d.add("Update", "yes");
    d.event.detail
        = fmt::format("{} profile {}", d.event.type == "profile_add" ? "installed" : "removed", profileName);
}

void Bodies::csInvalidated(BodyDecoder& d)
{
    // Reads nothing from the body. The acting process is dereferenced without a test, so the
    // envelope must have set it before the body is decoded.
    d.event.detail = fmt::format("code signature invalidated for {}", d.event.process->name());
}

void Bodies::kext(BodyDecoder& d)
{
    const std::string_view identifier = orQuestion(d.string("identifier"));
    d.always("Identifier", identifier);
    d.event.detail = std::string(identifier);
}

void Bodies::mount(BodyDecoder& d)
{
    // Mount, remount and unmount events all come here and take the volume's details from the
    // "statfs" map.
    const auto statfs = d.dict("statfs");
    const std::string_view on = orQuestion(statfs ? statfs->string("f_mntonname") : std::nullopt);
    const std::string_view from = orQuestion(statfs ? statfs->string("f_mntfromname") : std::nullopt);
    d.event.paths.emplace_back(on);
    d.always("Mounted from", from);
    if (statfs)
        d.add("File system", statfs->string("f_fstypename"));
    d.event.detail = fmt::format("{} on {}", from, on);
}

void Bodies::settime(BodyDecoder& d)
{
    d.event.detail = "system clock set";
}

void Bodies::iokitOpen(BodyDecoder& d)
{
    const std::string_view userClientClass = orQuestion(d.string("user_client_class"));
    d.always("User client class", userClientClass);
    if (const auto type = d.int64("user_client_type"))
        d.add("User client type", fmt::format("{}", *type));
    d.add("Parent", d.string("parent_path"));
    d.event.detail = std::string(userClientClass);
}

void Bodies::uipcBind(BodyDecoder& d)
{
    const auto dir = d.file("dir");
    // Directory and file name arrive separately: "/tmp" and "a.sock" become "/tmp/a.sock". With
    // only one of them that part is the path, and with neither no path is added.
    d.addPath(
        ESParser::join(dir ? std::optional<std::string_view>(*dir) : std::nullopt, d.string("filename")));
}

void Bodies::uipcConnect(BodyDecoder& d)
{
    d.path(d.value("file"));
}

void Bodies::xpcConnect(BodyDecoder& d)
{
    const std::string_view service = orQuestion(d.string("service_name"));
    d.always("Service", service);
    // A domain number missing from the table gives no text, and add then leaves the row out.
    d.add("Domain", ESParser::xpcDomain(d.int64("service_domain_type")));
    d.event.detail = std::string(service);
}

void Bodies::bootstrap(BodyDecoder& d)
{
    d.event.instigator = d.process("instigator");
    const std::string_view service = orQuestion(d.string("service_name"));
    d.always("Service", service);
    d.event.detail = std::string(service);
}
