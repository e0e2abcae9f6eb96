/*
 * Turns a numeric user or group id into a macOS account name by binary search in two tables built
 * into the program. userName and groupName differ only in the table they hand to find, which
 * returns the name of an exact match or nothing. The search is right only on rows in rising id
 * order, so static asserts check both tables during the build. Nothing is asked of the running
 * system, so the answers are the same on every machine.
 */
#include "Platform/MacAccounts.h"

#include <algorithm>
#include <iterator>

namespace {

struct Account {
    // Unsigned, so 4294967294 (nobody) sorts after the small ids; as a signed number it would be
    // -2 and belong in front.
    std::uint32_t id;
    // Views a string literal, which lives as long as the program, so find can hand the view out
    // without a copy and callers may keep it.
    std::string_view name;
};

// Sorted by id.
constexpr Account kUsers[] = {
    {0, "root"}, {1, "daemon"}, {4, "_uucp"}, {13, "_taskgated"}, {24, "_networkd"},
    {25, "_installassistant"}, {26, "_lp"}, {27, "_postfix"}, {31, "_scsd"}, {32, "_ces"},
    {33, "_appstore"}, {54, "_mcxalr"}, {55, "_appleevents"}, {56, "_geod"}, {59, "_devdocs"},
    {60, "_sandbox"}, {65, "_mdnsresponder"}, {67, "_ard"}, {70, "_www"}, {71, "_eppc"},
    {72, "_cvs"}, {73, "_svn"}, {74, "_mysql"}, {75, "_sshd"}, {76, "_qtss"}, {77, "_cyrus"},
    {78, "_mailman"}, {79, "_appserver"}, {82, "_clamav"}, {83, "_amavisd"}, {84, "_jabber"},
    {87, "_appowner"}, {88, "_windowserver"}, {89, "_spotlight"}, {91, "_tokend"},
    {92, "_securityagent"}, {93, "_calendar"}, {94, "_teamsserver"}, {95, "_update_sharing"},
    {96, "_installer"}, {97, "_atsserver"}, {98, "_ftp"}, {99, "_unknown"},
    {200, "_softwareupdate"}, {202, "_coreaudiod"}, {203, "_screensaver"}, {205, "_locationd"},
    {208, "_trustevaluationagent"}, {210, "_timezone"}, {211, "_lda"}, {212, "_cvmsroot"},
    {213, "_usbmuxd"}, {214, "_dovecot"}, {215, "_dpaudio"}, {216, "_postgres"}, {217, "_krbtgt"},
    {218, "_kadmin_admin"}, {219, "_kadmin_changepw"}, {220, "_devicemgr"}, {221, "_webauthserver"},
    {222, "_netbios"}, {224, "_warmd"}, {227, "_dovenull"}, {228, "_netstatistics"},
    {229, "_avbdeviced"}, {230, "_krb_krbtgt"}, {231, "_krb_kadmin"}, {232, "_krb_changepw"},
    {233, "_krb_kerberos"}, {234, "_krb_anonymous"}, {235, "_assetcache"}, {236, "_coremediaiod"},
    {239, "_launchservicesd"}, {240, "_iconservices"}, {241, "_distnote"}, {242, "_nsurlsessiond"},
    {244, "_displaypolicyd"}, {245, "_astris"}, {246, "_krbfast"}, {247, "_gamecontrollerd"},
    {248, "_mbsetupuser"}, {249, "_ondemand"}, {251, "_xserverdocs"}, {252, "_wwwproxy"},
    {253, "_mobileasset"}, {254, "_findmydevice"}, {257, "_datadetectors"}, {258, "_captiveagent"},
    {259, "_ctkd"}, {260, "_applepay"}, {261, "_hidd"}, {262, "_cmiodalassistants"},
    {263, "_analyticsd"}, {265, "_fpsd"}, {266, "_timed"}, {268, "_nearbyd"},
    {269, "_reportmemoryexception"}, {270, "_driverkit"}, {271, "_diskimagesiod"}, {272, "_logd"},
    {273, "_appinstalld"}, {274, "_installcoordinationd"}, {275, "_demod"}, {277, "_rmd"},
    {278, "_accessoryupdater"}, {279, "_knowledgegraphd"}, {280, "_coreml"}, {281, "_sntpd"},
    {282, "_trustd"}, {283, "_mmaintenanced"}, {284, "_darwindaemon"}, {285, "_notification_proxy"},
    {288, "_avphidbridge"}, {289, "_biome"}, {291, "_backgroundassets"}, {293, "_mobilegestalthelper"},
    {294, "_audiomxd"}, {295, "_terminusd"}, {296, "_neuralengine"}, {297, "_eligibilityd"},
    {298, "_systemstatusd"}, {300, "_aonsensed"}, {301, "_modelmanagerd"},
    {302, "_reportsystemmemory"}, {303, "_swtransparencyd"}, {304, "_naturallanguaged"},
    {441, "_oahd"}, {4294967294u, "nobody"},
};

// Sorted by id like kUsers, but a table of its own because one number can name different things:
// 98 is the user _ftp and the group _lpadmin, 200 the user _softwareupdate and the group _guest. A
// new row goes in at its place by id.
constexpr Account kGroups[] = {
    {0, "wheel"}, {1, "daemon"}, {2, "kmem"}, {3, "sys"}, {4, "tty"}, {5, "operator"},
    {6, "mail"}, {7, "bin"}, {8, "procview"}, {9, "procmod"}, {10, "owner"}, {12, "everyone"},
    {13, "_taskgated"}, {16, "group"}, {20, "staff"}, {24, "_networkd"},
    {25, "_installassistant"}, {26, "_lp"}, {27, "_postfix"}, {28, "_postdrop"},
    {29, "certusers"}, {30, "_keytabusers"}, {31, "_scsd"}, {32, "_ces"}, {33, "_appstore"},
    {45, "utmp"}, {50, "authedusers"}, {51, "interactusers"}, {52, "netusers"},
    {53, "consoleusers"}, {54, "_mcxalr"}, {55, "_appleevents"}, {56, "_geod"},
    {57, "_serialnumberd"}, {59, "_devdocs"}, {60, "_sandbox"}, {61, "localaccounts"},
    {62, "netaccounts"}, {65, "_mdnsresponder"}, {67, "_ard"}, {68, "dialer"}, {69, "network"},
    {70, "_www"}, {71, "_eppc"}, {72, "_cvs"}, {73, "_svn"}, {74, "_mysql"}, {75, "_sshd"},
    {76, "_qtss"}, {77, "_cyrus"}, {78, "_mailman"}, {79, "_appserverusr"}, {80, "admin"},
    {81, "_appserveradm"}, {82, "_clamav"}, {83, "_amavisd"}, {84, "_jabber"},
    {85, "_appowner"}, {86, "_xgridagent"}, {87, "_appserver"}, {88, "_windowserver"},
    {89, "_spotlight"}, {90, "accessibility"}, {91, "_tokend"}, {92, "_securityagent"},
    {93, "_calendar"}, {94, "_teamsserver"}, {95, "_update_sharing"}, {96, "_installer"},
    {97, "_atsserver"}, {98, "_lpadmin"}, {99, "_unknown"}, {100, "_lpoperator"},
    {101, "_softwareupdate"}, {200, "_guest"}, {202, "_coreaudiod"}, {203, "_screensaver"},
    {204, "_developer"}, {205, "_locationd"}, {208, "_trustevaluationagent"}, {210, "_timezone"},
    {211, "_lda"}, {212, "_cvmsroot"}, {213, "_usbmuxd"}, {214, "_dovecot"}, {215, "_dpaudio"},
    {216, "_postgres"}, {217, "_krbtgt"}, {218, "_kadmin_admin"}, {219, "_kadmin_changepw"},
    {220, "_devicemgr"}, {221, "_webauthserver"}, {222, "_netbios"}, {224, "_warmd"},
    {227, "_dovenull"}, {228, "_netstatistics"}, {229, "_avbdeviced"}, {235, "_assetcache"},
    {236, "_coremediaiod"}, {239, "_launchservicesd"}, {240, "_iconservices"},
    {241, "_distnote"}, {242, "_nsurlsessiond"}, {244, "_displaypolicyd"}, {245, "_astris"},
    {247, "_gamecontrollerd"}, {248, "_mbsetupuser"}, {249, "_ondemand"}, {251, "_xserverdocs"},
    {252, "_wwwproxy"}, {253, "_mobileasset"}, {254, "_findmydevice"}, {257, "_datadetectors"},
    {258, "_captiveagent"}, {259, "_ctkd"}, {260, "_applepay"}, {261, "_hidd"},
    {262, "_cmiodalassistants"}, {263, "_analyticsd"}, {265, "_fpsd"}, {266, "_timed"},
    {268, "_nearbyd"}, {269, "_reportmemoryexception"}, {270, "_driverkit"},
    {271, "_diskimagesiod"}, {272, "_logd"}, {273, "_appinstalld"},
    {274, "_installcoordinationd"}, {275, "_demod"}, {277, "_rmd"}, {278, "_accessoryupdater"},
    {279, "_knowledgegraphd"}, {280, "_coreml"}, {281, "_sntpd"}, {282, "_trustd"},
    {283, "_mmaintenanced"}, {284, "_darwindaemon"}, {285, "_notification_proxy"},
    {288, "_avphidbridge"}, {289, "_biome"}, {291, "_backgroundassets"},
    {293, "_mobilegestalthelper"}, {294, "_audiomxd"}, {295, "_terminusd"},
    {296, "_neuralengine"}, {297, "_eligibilityd"}, {298, "_systemstatusd"}, {300, "_aonsensed"},
    {301, "_modelmanagerd"}, {302, "_reportsystemmemory"}, {303, "_swtransparencyd"},
    {304, "_naturallanguaged"}, {395, "com.apple.access_ftp"}, {398, "com.apple.access_screensharing"},
    {399, "com.apple.access_ssh"}, {400, "com.apple.access_remote_ae"}, {441, "_oahd"},
    {4294967294u, "nobody"}, {4294967295u, "nogroup"},
};

// N is deduced from the array, so one search serves both tables whatever their lengths, and adding
// a row needs no count to be changed.
template <std::size_t N>
std::optional<std::string_view> find(const Account (&table)[N], std::uint32_t id)
{
    // Finds the first row whose id is not below the wanted one. For uid 80 that is row 82, since
    // kUsers goes from 79 to 82; for uid 4294967295 it is the end, as nobody is the last row.
    auto it = std::lower_bound(std::begin(table), std::end(table), id,
                               [](const Account& account, std::uint32_t wanted) { return account.id < wanted; });
    // A lower bound is only a candidate. The end is tested first because it must not be read, then
    // the id, so that uid 80 gives no name instead of _clamav.
    if (it == std::end(table) || it->id != id)
        return std::nullopt;
    return it->name;
}

// Comparing neighbours is enough, since rising order carries over from pair to pair. constexpr
// lets the asserts below run it in the build.
constexpr bool sortedByID(const Account* begin, const Account* end)
{
    for (const Account* it = begin; it + 1 < end; ++it) {
        // Strictly less, so a duplicate id fails as well; lower_bound would only ever reach the
        // first of two equal rows.
        if (!(it->id < (it + 1)->id))
            return false;
    }
    return true;
}
// A row put in the wrong place stops the build here, instead of making some lookups miss at run
// time.
static_assert(sortedByID(std::begin(kUsers), std::end(kUsers)));
static_assert(sortedByID(std::begin(kGroups), std::end(kGroups)));

} // namespace

std::optional<std::string_view> MacAccounts::userName(std::uint32_t uid)
{
    // An id without a row, such as 501, gives nothing, so the caller needs a fallback of its own.
    return find(kUsers, uid);
}

std::optional<std::string_view> MacAccounts::groupName(std::uint32_t gid)
{
    // gid 20 gives staff while uid 20 gives nothing, so the two kinds of id must not be mixed up.
    return find(kGroups, gid);
}
