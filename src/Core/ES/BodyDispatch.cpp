/*
 * Maps an event's type name to the function that decodes its body, using a constant table and a
 * binary search. Several names may share one function, which then tells them apart by the event's
 * type where it matters. The order and uniqueness the search depends on are checked at compile
 * time, so a misplaced entry stops the build instead of losing events at run time. The list of
 * decoded names is derived from the same table and cannot drift from it. A new type needs an entry
 * at its sorted place and a larger array size.
 */
#include "ES/BodyDispatch.h"

#include "ES/Bodies.h"
#include "ES/BodyDecoder.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

using Entry = std::pair<std::string_view, BodyFunction>;

// Every catalogued type name with its decoder, sorted by name for a binary
// search (106 names: at most 7 comparisons per event).
constexpr std::array<Entry, 106> kDecoders = {{
    {"access", Bodies::access},
    {"authentication", Bodies::authentication},
    {"authorization_judgement", Bodies::authorizationJudgement},
    {"authorization_petition", Bodies::authorizationPetition},
    {"bootstrap_check_in", Bodies::bootstrap},
    {"bootstrap_look_up", Bodies::bootstrap},
    {"btm_launch_item_add", Bodies::btmLaunchItem},
    {"btm_launch_item_remove", Bodies::btmLaunchItem},
    {"chdir", Bodies::directory},
    {"chroot", Bodies::directory},
    {"clone", Bodies::clone},
    {"close", Bodies::close},
    {"copyfile", Bodies::copyfile},
    {"create", Bodies::create},
    {"cs_invalidated", Bodies::csInvalidated},
    {"deleteextattr", Bodies::extattr},
    {"dup", Bodies::targetPath},
    {"exchangedata", Bodies::exchangedata},
    {"exec", Bodies::exec},
    {"exit", Bodies::exit},
    {"fcntl", Bodies::fcntl},
    {"file_provider_materialize", Bodies::fileProviderMaterialize},
    {"file_provider_update", Bodies::fileProviderUpdate},
    {"fork", Bodies::fork},
    {"fsgetpath", Bodies::targetPath},
    {"gatekeeper_user_override", Bodies::gatekeeperUserOverride},
    {"get_task", Bodies::getTask},
    {"get_task_inspect", Bodies::getTask},
    {"get_task_name", Bodies::getTask},
    {"get_task_read", Bodies::getTask},
    {"getattrlist", Bodies::targetPath},
    {"getextattr", Bodies::extattr},
    {"iokit_open", Bodies::iokitOpen},
    {"kextload", Bodies::kext},
    {"kextunload", Bodies::kext},
    {"link", Bodies::link},
    {"listextattr", Bodies::targetPath},
    {"login_login", Bodies::loginLogin},
    {"login_logout", Bodies::loginLogout},
    {"lookup", Bodies::lookup},
    {"lw_session_lock", Bodies::lwSession},
    {"lw_session_login", Bodies::lwSession},
    {"lw_session_logout", Bodies::lwSession},
    {"lw_session_unlock", Bodies::lwSession},
    {"mmap", Bodies::mmap},
    {"mount", Bodies::mount},
    {"mprotect", Bodies::mprotect},
    {"od_attribute_set", Bodies::odAttribute},
    {"od_attribute_value_add", Bodies::odAttribute},
    {"od_attribute_value_remove", Bodies::odAttribute},
    {"od_create_group", Bodies::odGroup},
    {"od_create_user", Bodies::odUser},
    {"od_delete_group", Bodies::odGroup},
    {"od_delete_user", Bodies::odUser},
    {"od_disable_user", Bodies::odUser},
    {"od_enable_user", Bodies::odUser},
    {"od_group_add", Bodies::odGroupMember},
    {"od_group_remove", Bodies::odGroupMember},
    {"od_group_set", Bodies::odGroupSet},
    {"od_modify_password", Bodies::odModifyPassword},
    {"open", Bodies::open},
    {"openssh_login", Bodies::opensshLogin},
    {"openssh_logout", Bodies::opensshLogout},
    {"proc_check", Bodies::procCheck},
    {"proc_suspend_resume", Bodies::procSuspendResume},
    {"profile_add", Bodies::profile},
    {"profile_remove", Bodies::profile},
    {"pty_close", Bodies::pty},
    {"pty_grant", Bodies::pty},
    {"readdir", Bodies::targetPath},
    {"readlink", Bodies::readlink},
    {"remote_thread_create", Bodies::targetOnly},
    {"remount", Bodies::mount},
    {"rename", Bodies::rename},
    {"screensharing_attach", Bodies::screensharingAttach},
    {"screensharing_detach", Bodies::screensharingDetach},
    {"searchfs", Bodies::targetPath},
    {"setacl", Bodies::setacl},
    {"setattrlist", Bodies::targetPath},
    {"setegid", Bodies::setID},
    {"seteuid", Bodies::setID},
    {"setextattr", Bodies::extattr},
    {"setflags", Bodies::setflags},
    {"setgid", Bodies::setID},
    {"setmode", Bodies::setmode},
    {"setowner", Bodies::setowner},
    {"setregid", Bodies::setREID},
    {"setreuid", Bodies::setREID},
    {"settime", Bodies::settime},
    {"setuid", Bodies::setID},
    {"signal", Bodies::signal},
    {"stat", Bodies::targetPath},
    {"su", Bodies::su},
    {"sudo", Bodies::sudo},
    {"tcc_modify", Bodies::tccModify},
    {"trace", Bodies::targetOnly},
    {"truncate", Bodies::targetPath},
    {"uipc_bind", Bodies::uipcBind},
    {"uipc_connect", Bodies::uipcConnect},
    {"unlink", Bodies::targetPath},
    {"unmount", Bodies::mount},
    {"utimes", Bodies::targetPath},
    {"write", Bodies::targetPath},
    {"xp_malware_detected", Bodies::xpMalware},
    {"xp_malware_remediated", Bodies::xpMalware},
    {"xpc_connect", Bodies::xpcConnect},
}};

// Comparison is by byte, and "_" sorts before the lower-case letters: "get_task_read" precedes
// "getattrlist", and "xp_malware_detected" precedes "xpc_connect". This check also catches an
// array size left too large, since the unfilled entries at the end have empty names, which sort
// before everything else. A size that is too small fails to compile by itself.
static_assert(std::is_sorted(kDecoders.begin(), kDecoders.end(),
                  [](const Entry& a, const Entry& b) { return a.first < b.first; }),
    "the decoder table must stay sorted by name");
// Looking at neighbours is enough because the table is sorted, which puts equal names side by
// side. With a duplicate, the search would stop at the first entry and never reach the second.
static_assert(std::adjacent_find(kDecoders.begin(), kDecoders.end(),
                  [](const Entry& a, const Entry& b) { return a.first == b.first; })
        == kDecoders.end(),
    "a type name must appear once");

// Built at compile time by a lambda called on the spot. The array has static storage, so views of
// it stay valid for the whole run of the program.
constexpr std::array<std::string_view, kDecoders.size()> kNames = [] {
    std::array<std::string_view, kDecoders.size()> names{};
    for (std::size_t i = 0; i < kDecoders.size(); ++i)
        names[i] = kDecoders[i].first;
    return names;
}();

} // namespace

// Returns null for a name not in the table, which the caller takes as the signal for generic
// decoding. Names must match exactly, case included.
BodyFunction bodyDecoderFor(std::string_view type)
{
    const auto found = std::lower_bound(kDecoders.begin(), kDecoders.end(), type,
        [](const Entry& entry, std::string_view name) { return entry.first < name; });
    // The search yields the first name not less than the type, which need not be equal: "mm" lands
    // on "mmap" and is rejected by the comparison. The end test comes first because a type sorting
    // after the last name leaves no entry to read.
    if (found == kDecoders.end() || found->first != type)
        return nullptr;
    return found->second;
}

std::span<const std::string_view> Bodies::decodedTypes()
{
    // The names come in table order, so a caller receives them sorted and without duplicates.
    return kNames;
}
