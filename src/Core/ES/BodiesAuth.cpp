/*
 * Decodes bodies about who logged in, who acted as whom and which accounts changed. Each decoder
 * reads keys through the BodyDecoder, fills the user, address and outcome members of d.event, adds
 * display rows and writes a one-line detail. Where appendFailure is used it comes last, because it
 * reads the outcome and extends the detail already written. Names missing from the body show as
 * "?" in the detail, while the event's own member stays empty.
 */
#include "ES/Bodies.h"

#include "ES/BodyDecoder.h"

#include <fmt/format.h>

#include <array>

// Authentication, login and Open Directory account bodies. Their outcome
// (`success`, `failureReason`), user names and address feed the failure counts
// of the authentication checks.

namespace {

// A present but empty text stays empty; just an absent one becomes "?". The result is a view into
// `text`, so it must be used while that string lives.
std::string_view textOrQuestion(const std::optional<std::string>& text)
{
    return text ? std::string_view(*text) : std::string_view("?");
}

// " — <reason>" when the event did not succeed, else nothing.
void appendFailure(ESEvent& event, std::string_view fallback)
{
    if (event.succeeded())
        return;
    // The new string is complete before it replaces the old detail, so detail can be its own
    // input. "login bob" with the reason "bad password" becomes "login bob — bad password";
    // without a reason the fallback takes its place.
    event.detail = fmt::format(
        "{} — {}", event.detail, event.failureReason ? std::string_view(*event.failureReason) : fallback);
}

// The uid under `uidKey` only when the boolean under `flagKey` is true.
std::optional<std::uint32_t> flaggedUID(
    const BodyDecoder& d, std::string_view flagKey, std::string_view uidKey)
{
    // A missing flag counts as false, so a uid that arrives without its flag is ignored rather
    // than shown as a real account.
    return d.boolean(flagKey).value_or(false) ? d.uid(uidKey) : std::nullopt;
}

// A text that lacks the prefix comes back whole. The result is a view into `text`, as in
// withoutSuffix, so the two can be chained without copying.
std::string_view withoutPrefix(std::string_view text, std::string_view prefix)
{
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

std::string_view withoutSuffix(std::string_view text, std::string_view suffix)
{
    return text.ends_with(suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

} // namespace

void Bodies::authentication(BodyDecoder& d)
{
    ESEvent& event = d.event;
    event.success = d.boolean("success");
    const std::string method = ESParser::name(ESParser::authTypes, d.int64("type"));
    d.always("Method", method);

    if (const auto data = d.dict("data")) {
        // The method's own map; a body that has none keeps its keys in "data".
        std::optional<JSONObject> sub;
        // The first key that holds a map wins. Each miss assigns an empty optional, so after a
        // full pass without a match `sub` is empty and the keys are read from "data" itself.
        for (const std::string_view key : {"od", "touchid", "token", "auto_unlock"}) {
            if ((sub = data->dict(key)))
                break;
        }
        const JSONObject m = sub ? *sub : *data;
        // The instigator is read from the method's map, so a body without "data" gets neither an
        // instigator nor a user name here.
        event.instigator = ESParser::process(m.dict("instigator"));
        // The record name is preferred to the user name, and the uid is resolved through d.users
        // only when both are absent and has_uid is true.
        if (const auto record = m.string("record_name"))
            event.username = std::string(*record);
        else if (const auto name = m.string("username"))
            event.username = std::string(*name);
        else if (m.boolean("has_uid").value_or(false))
            event.username = ESParser::describeUser(std::nullopt, ESParser::uid(m.value("uid")), d.users);

        d.add("Record type", m.string("record_type"));
        d.add("Node", m.string("node_name"));
        d.add("Database", m.string("db_path"));
        // Mode 0 reads as verification and any other number as identification; without a mode
        // there is no row.
        if (const auto mode = m.int64("touchid_mode"))
            d.add("Touch ID mode", *mode == 0 ? "verification" : "identification");
        d.add("Token ID", m.string("token_id"));
        d.add("Kerberos principal", m.string("kerberos_principal"));
    }

    // No failure reason is set in this decoder, hence the plain "failed" as fallback.
    event.detail = fmt::format("{} for {}", method, textOrQuestion(event.username));
    appendFailure(event, "failed");
}

void Bodies::loginLogin(BodyDecoder& d)
{
    ESEvent& event = d.event;
    event.success = d.boolean("success");
    event.failureReason = d.text("failure_message");
    event.username = d.text("username");
    if (!event.username) {
        // Numeric on purpose: the login window names the uid it was given.
        if (const auto uid = flaggedUID(d, "has_uid", "uid"))
            event.username = fmt::format("uid {}", *uid);
    }
    event.detail = fmt::format("login {}", textOrQuestion(event.username));
    appendFailure(event, "failed");
}

void Bodies::loginLogout(BodyDecoder& d)
{
    // Name and uid are both handed to describeUser with the resolver, unlike loginLogin, which
    // prints a bare number.
    d.event.username = ESParser::describeUser(d.string("username"), d.uid("uid"), d.users);
    d.event.detail = fmt::format("logout {}", textOrQuestion(d.event.username));
}

void Bodies::opensshLogin(BodyDecoder& d)
{
    ESEvent& event = d.event;
    event.success = d.boolean("success");
    event.address = d.text("source_address");
    event.username = d.text("username");
    const std::string result = ESParser::name(ESParser::sshResults, d.int64("result_type"));
    // The result text doubles as the failure reason, so a failed login is explained even though no
    // separate message is read.
    if (!event.succeeded())
        event.failureReason = result;
    d.always("Result", result);
    // The line already ends with the result, so appendFailure is not called: on a failure it would
    // print the same text twice.
    event.detail = fmt::format(
        "ssh {}@ from {} — {}", textOrQuestion(event.username), textOrQuestion(event.address), result);
}

void Bodies::opensshLogout(BodyDecoder& d)
{
    d.event.address = d.text("source_address");
    d.event.username = ESParser::describeUser(d.string("username"), d.uid("uid"), d.users);
    d.event.detail = fmt::format(
        "ssh logout {} from {}", textOrQuestion(d.event.username), textOrQuestion(d.event.address));
}

void Bodies::lwSession(BodyDecoder& d)
{
    d.event.username = d.text("username");
    if (const auto session = d.uint64("graphical_session_id"))
        d.add("Graphical session", fmt::format("{}", *session));
    // The action is the rest of the type name: "lw_session_lock" for bob gives "lock bob".
    d.event.detail
        = fmt::format("{} {}", withoutPrefix(d.event.type, "lw_session_"), textOrQuestion(d.event.username));
}

void Bodies::screensharingAttach(BodyDecoder& d)
{
    ESEvent& event = d.event;
    event.success = d.boolean("success");
    event.address = d.text("source_address");
    event.username = d.text("authentication_username");
    // The account that authenticated takes precedence over the owner of the session. The session
    // user still gets its own row below, so a difference between the two stays visible.
    if (!event.username)
        event.username = d.text("session_username");
    d.add("Viewer Apple ID", d.string("viewer_appleid"));
    d.add("Authentication", d.string("authentication_type"));
    d.add("Session user", d.string("session_username"));
    d.addYesNo("Existing session", d.boolean("existing_session"));
    event.detail = fmt::format(
        "screen sharing from {} as {}", textOrQuestion(event.address), textOrQuestion(event.username));
    appendFailure(event, "failed");
}

void Bodies::screensharingDetach(BodyDecoder& d)
{
    d.event.address = d.text("source_address");
    d.add("Viewer Apple ID", d.string("viewer_appleid"));
    d.event.detail = fmt::format("screen sharing ended ({})", textOrQuestion(d.event.address));
}

void Bodies::su(BodyDecoder& d)
{
    ESEvent& event = d.event;
    event.success = d.boolean("success");
    event.failureReason = d.text("failure_message");
    event.username = ESParser::describeUser(d.string("from_username"), d.uid("from_uid"), d.users);
    // to_uid counts only when has_to_uid is true, whereas from_uid above is read without a flag.
    event.targetUser
        = ESParser::describeUser(d.string("to_username"), flaggedUID(d, "has_to_uid", "to_uid"), d.users);
    event.args = d.strings("argv");
    d.add("Shell", d.string("shell"));
    event.detail
        = fmt::format("su {} → {}", textOrQuestion(event.username), textOrQuestion(event.targetUser));
    appendFailure(event, "failed");
}

void Bodies::sudo(BodyDecoder& d)
{
    ESEvent& event = d.event;
    event.success = d.boolean("success");
    // Kept in a local because it serves twice: its message becomes the failure reason here, and
    // its plugin name becomes a row further down. Without reject_info a failure reads "rejected".
    const auto reject = d.dict("reject_info");
    if (reject)
        event.failureReason = BodyDecoder::owned(reject->string("failure_message"));
    event.username = ESParser::describeUser(
        d.string("from_username"), flaggedUID(d, "has_from_uid", "from_uid"), d.users);
    event.targetUser
        = ESParser::describeUser(d.string("to_username"), flaggedUID(d, "has_to_uid", "to_uid"), d.users);
    if (reject)
        d.add("Rejected by", reject->string("plugin_name"));
    const std::string_view command = d.string("command").value_or("");
    d.add("Command", command);
    // A missing target user is shown as root in this line only; event.targetUser stays empty. An
    // example is "sudo bob → root: /bin/ls".
    event.detail = fmt::format("sudo {} → {}: {}", textOrQuestion(event.username),
        event.targetUser ? std::string_view(*event.targetUser) : "root", command);
    appendFailure(event, "rejected");
}

void Bodies::authorizationPetition(BodyDecoder& d)
{
    // The process that asks for the rights becomes the event's target, and the one behind it the
    // instigator; authorizationJudgement uses the same roles.
    d.event.instigator = d.process("instigator");
    d.event.target = d.process("petitioner");
    const std::string rights = joinStrings(d.strings("rights"), ", ");
    d.add("Rights", rights);
    d.event.detail = "petition: " + rights;
}

void Bodies::authorizationJudgement(BodyDecoder& d)
{
    ESEvent& event = d.event;
    event.instigator = d.process("instigator");
    event.target = d.process("petitioner");
    const auto code = d.int64("return_code");
    // A missing return code counts as success, as does 0. Success is false only for a present,
    // nonzero code, which is why *code can be read in the branch below.
    event.success = !(code && *code != 0);
    if (!*event.success)
        event.failureReason = fmt::format("return code {}", *code);

    // Builds one text such as "a=granted, b=denied". A right without a "granted" value counts as
    // denied, and one without a name shows as "?".
    std::string results;
    for (const JSONObject& result : d.maps("results")) {
        if (!results.empty())
            results += ", ";
        results += result.string("right_name").value_or("?");
        results += result.boolean("granted").value_or(false) ? "=granted" : "=denied";
    }
    // The row has to be added before the move below, which gives up the contents of `results`.
    d.add("Results", results);
    event.detail = std::move(results);
}

void Bodies::odUser(BodyDecoder& d)
{
    d.odCommon();
    d.event.targetUser = d.text("user_name");
    // The verb is what remains between prefix and suffix: "od_create_user" gives "create".
    const std::string_view verb = withoutSuffix(withoutPrefix(d.event.type, "od_"), "_user");
    d.event.detail = fmt::format("{} user {}", verb, textOrQuestion(d.event.targetUser));
    appendFailure(d.event, "failed");
}

void Bodies::odGroup(BodyDecoder& d)
{
    d.odCommon();
    d.event.targetUser = d.text("group_name");
    // Any type other than od_create_group reads as "delete", so another type sent to this decoder
    // would need its own verb. The group's name is stored in targetUser.
    const std::string_view verb = d.event.type == "od_create_group" ? "create" : "delete";
    d.event.detail = fmt::format("{} group {}", verb, textOrQuestion(d.event.targetUser));
}

void Bodies::odGroupMember(BodyDecoder& d)
{
    d.odCommon();
    const std::string_view group = d.string("group_name").value_or("?");
    // The member is a map naming the account, or in older messages a plain string.
    std::string_view member = "?";
    if (const auto memberMap = d.dict("member")) {
        // The name inside the member_value map comes first, then its uuid, then member_value read
        // as a string. If none is found the member stays "?", and that text also goes into
        // targetUser.
        std::optional<std::string_view> found;
        if (const auto value = memberMap->dict("member_value")) {
            found = value->string("name");
            if (!found)
                found = value->string("uuid");
        }
        if (!found)
            found = memberMap->string("member_value");
        member = found.value_or("?");
    }
    d.event.targetUser = std::string(member);
    d.always("Group", group);
    d.always("Member", member);
    // Only od_group_add reads as an addition; any other type is worded as a removal.
    d.event.detail = d.event.type == "od_group_add" ? fmt::format("add {} to {}", member, group)
                                                    : fmt::format("remove {} from {}", member, group);
}

void Bodies::odGroupSet(BodyDecoder& d)
{
    d.odCommon();
    const std::string_view group = d.string("group_name").value_or("?");
    d.always("Group", group);
    // The names sit two maps down, under members and then member_array. If either level is
    // missing, the optional stays empty and is passed on that way.
    std::optional<JSONObject> memberArray;
    if (const auto members = d.dict("members"))
        memberArray = members->dict("member_array");
    d.add("Members", joinStrings(BodyDecoder::strings(memberArray, "names"), ", "));
    d.event.detail = fmt::format("set members of {}", group);
}

void Bodies::odModifyPassword(BodyDecoder& d)
{
    d.odCommon();
    d.event.targetUser = d.text("account_name");
    d.event.detail = fmt::format("password changed for {}", textOrQuestion(d.event.targetUser));
}

void Bodies::odAttribute(BodyDecoder& d)
{
    d.odCommon();
    d.event.targetUser = d.text("record_name");
    const std::string_view attribute = d.string("attribute_name").value_or("?");
    std::string values;
    // A single value takes precedence; the list is read only without one and is joined, so "a" and
    // "b" become "a, b". The same text serves the row and the detail.
    if (const auto single = d.string("attribute_value"))
        values = std::string(*single);
    else
        values = joinStrings(d.strings("attribute_values"), ", ");
    d.always("Attribute", attribute);
    d.add("Value", values);
    d.event.detail = fmt::format("{}.{} = {}", textOrQuestion(d.event.targetUser), attribute, values);
}
