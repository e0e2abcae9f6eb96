/*
 * Checks the lookup functions and tables behind the detections by calling them directly, with no
 * events and no pass. Most tests here run a list of paths through one function and compare the
 * answer, where an empty optional means that the path is of no interest. Near misses stand beside
 * the matches to fix where a match must begin or end, whether case counts and which exception
 * wins. The last tests hold the sizes of the lookup sets and the catalogue of rules to known
 * values.
 */
#include "Analysis/Detections.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>

namespace {

using Detections::PersistenceLocation;

// An empty reason means that the path is not suspicious.
struct LocationCase {
    std::string_view path;
    std::optional<std::string_view> reason;
};

// A folder needs something below it to match, so "/private/tmp" alone gives nothing, and case
// counts, so "/TMP/x" doesn't either. An exception for the temporary folder ends only that step:
// the com.apple path there is still reported for its Downloads part. The hidden check looks at the
// last component and ignores a trailing slash, so "/Users/a/.hidden/" matches and
// "/Users/a/.cache/tool" does not. A lone "." is not hidden, but ".." is.
TEST(SuspiciousLocation, ClassifiesExecutablePaths)
{
    const LocationCase cases[] = {
        {"/private/var/folders/xy/abc/T/payload", "temporary folder"},
        {"/private/tmp/x", "/tmp"},
        {"/private/tmp", std::nullopt},
        {"/tmp/x", "/tmp"},
        {"/var/tmp/x", "/tmp"},
        {"/var/folders/xy/abc/T/Xcode/tool", std::nullopt},
        {"/var/folders/xy/com.apple.foo/Downloads/x", "Downloads"},
        {"/var/folders/xy/com.apple.foo/.x", "hidden path"},
        {"/var/folders/xy/A.app/Contents/MacOS/A", std::nullopt},
        {"/Users/Shared/run", "/Users/Shared"},
        {"/Users/a/Downloads/Tool.app/Contents/MacOS/Tool", "Downloads"},
        {"/Volumes/Installer/Setup.app/Contents/MacOS/Setup", std::nullopt},
        {"/Volumes/Installer/Setup", "mounted volume"},
        {"/Users/a/Library/Caches/tool/run", "Caches"},
        {"/Users/a/Library/Caches/com.apple.x/run", std::nullopt},
        {"/Users/a/.", std::nullopt},
        {"/Users/a/..", "hidden path"},
        {"/Users/a/.hidden", "hidden path"},
        {"/Users/a/.hidden/", "hidden path"},
        {"/Users/a/.cache/tool", std::nullopt},
        {"/tmp", std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
        {"/usr/bin/ls", std::nullopt},
        {"/TMP/x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Detections::suspiciousLocation(c.path), c.reason) << c.path;
}

TEST(DeveloperLocation, PrefixesAndFragments)
{
    // Some entries match at the start of the path, such as /opt/homebrew, and others anywhere
    // inside it, such as node_modules or build.
    for (std::string_view path : {"/opt/homebrew/bin/rg", "/usr/local/bin/x",
             "/Applications/Xcode-beta.app/x", "/Users/a/.cargo/bin/x", "/Users/a/p/node_modules/.bin/x",
             "/Users/a/p/build/x", "/Users/a/miniconda3/bin/python"})
        EXPECT_TRUE(Detections::isDeveloperLocation(path)) << path;
    // "/private/usr/local" fails because that entry must start the path, and "Build" fails because
    // case counts.
    for (std::string_view path : {"/Users/a/bin/x", "/private/usr/local/bin/x", "/Users/a/Build/x", ""})
        EXPECT_FALSE(Detections::isDeveloperLocation(path)) << path;
}

// With no severity the path must match nothing, and the other two fields are not looked at.
struct PersistenceCase {
    std::string_view path;
    std::optional<Severity> severity;
    std::string_view technique;
    // The value expected in benignForPlatform, which differs between locations of equal severity:
    // a launch daemon has it, sudoers does not.
    bool benign;
};

// Order decides where steps overlap. The authorized_keys path inside the
// backgroundtaskmanagementagent folder gives nothing, while the same file under a home folder is
// high. So the exclusion must stay ahead of the step for SSH keys.
TEST(PersistenceLocationTable, FirstMatchingStepWins)
{
    using S = Severity;
    const PersistenceCase cases[] = {
        {"/Library/LaunchDaemons/com.example.agent.plist", S::high, "T1543.004", true},
        {"/Library/LaunchDaemons/notes.txt", std::nullopt, "", false},
        {"/Users/a/Library/LaunchAgents/x.plist", S::medium, "T1543.001", true},
        {"/Library/StartupItems/x/x", S::high, "T1037.005", false},
        {"/usr/lib/cron/tabs/root", S::medium, "T1053.003", true},
        {"/private/etc/sudoers", S::high, "T1548.003", false},
        {"/etc/sudoers.d/x", S::high, "T1548.003", false},
        {"/etc/pam.d/sudo", S::high, "T1556.003", false},
        {"/Library/Security/SecurityAgentPlugins/x.bundle/y", S::high, "T1547.002", false},
        {"/etc/rc.common", S::high, "T1037.004", false},
        {"/etc/emond.d/rules/x.plist", S::high, "T1037.004", false},
        {"/Users/a/.zshrc", S::medium, "T1546.004", false},
        {"/etc/zprofile", S::medium, "T1546.004", false},
        {"/Library/Preferences/com.apple.loginwindow.plist", S::low, "T1037.002", true},
        {"/Users/a/Library/Preferences/ByHost/com.apple.loginwindow.plist", std::nullopt, "", false},
        {"/Users/a/Library/Application Support/com.apple.backgroundtaskmanagementagent/.ssh/authorized_keys",
            std::nullopt, "", false},
        {"/Users/a/.ssh/authorized_keys", S::high, "T1098.004", false},
        {"/Users/a/.ssh/authorized_keys2", S::high, "T1098.004", false},
        {"/Library/QuickLook/x.qlgenerator", S::low, "T1547", true},
        {"/Users/a/Documents/x.txt", std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        const auto got = Detections::persistenceLocation(c.path);
        // Once this holds, a result means that the case has a severity too, so reading both below
        // is valid.
        ASSERT_EQ(got.has_value(), c.severity.has_value()) << c.path;
        if (!got)
            continue;
        EXPECT_EQ(got->severity, *c.severity) << c.path;
        EXPECT_EQ(got->technique, c.technique) << c.path;
        EXPECT_EQ(got->benignForPlatform, c.benign) << c.path;
    }
    EXPECT_EQ(Detections::persistenceLocation("/Library/LaunchDaemons/x.plist")->why,
        "Launch daemons run as root at boot.");
}

// Rotated archives ending in .gz or .bz2 and launchd's own log give no match.
TEST(LogArtifactTable, LogsAuditAndHistory)
{
    EXPECT_EQ(Detections::logArtifact("/var/log/install.log")->why,
        "Removing system logs is a common anti-forensics step.");
    EXPECT_FALSE(Detections::logArtifact("/var/log/system.log.0.gz"));
    EXPECT_FALSE(Detections::logArtifact("/var/log/x.bz2"));
    EXPECT_FALSE(Detections::logArtifact("/var/log/com.apple.xpc.launchd/launchd.log"));
    EXPECT_EQ(Detections::logArtifact("/private/var/audit/20260101")->why,
        "Deleting BSM trails destroys audit evidence.");
    EXPECT_EQ(Detections::logArtifact("/var/db/uuidtext/00/x")->technique, "T1070.002");
    EXPECT_EQ(Detections::logArtifact("/Users/a/.bash_history")->technique, "T1070.003");
    // The history name must end the path, so a backup copy of it doesn't count.
    EXPECT_FALSE(Detections::logArtifact("/Users/a/.zsh_history.bak"));
}

// Each store has a near miss beside it: "Login Data-journal" and "id_ed25519.pub" begin like a
// match but end differently, and a plist in the Keychains folder is not a keychain.
TEST(SensitiveDataTable, CredentialStores)
{
    const std::pair<std::string_view, bool> cases[] = {
        {"/Library/Application Support/com.apple.TCC/TCC.db", true},
        {"/Users/a/Library/Keychains/login.keychain-db", true},
        {"/Users/a/Library/Keychains/metadata.plist", false},
        {"/private/etc/master.passwd", true},
        {"/var/db/dslocal/nodes/Default/users/a.plist", true},
        {"/Users/a/Library/Application Support/Google/Chrome/Default/Login Data", true},
        {"/Users/a/Library/Application Support/Google/Chrome/Default/Login Data-journal", false},
        {"/Users/a/.ssh/id_ed25519", true},
        {"/Users/a/.ssh/id_ed25519.pub", false},
        {"/Users/a/Library/Application Support/Exodus/exodus.wallet/seed", true},
        {"/Users/a/Library/Messages/chat.db", true},
        {"/Users/a/Documents/report.pdf", false},
    };
    for (const auto& [path, sensitive] : cases)
        EXPECT_EQ(Detections::sensitiveData(path).has_value(), sensitive) << path;
    EXPECT_EQ(*Detections::sensitiveData("/Users/a/.ssh/id_rsa"),
        "SSH private keys allow logging in to other systems.");
}

// The program and the store are judged as a pair. ssh may read its keys but not a keychain, and
// scp doesn't count as an owner of the same key.
TEST(SensitiveOwners, OwnerAndStoreMustBothMatch)
{
    EXPECT_TRUE(Detections::ownsSensitive("/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
        "/Users/a/Library/Application Support/Google/Chrome/Default/Cookies"));
    EXPECT_TRUE(Detections::ownsSensitive("/usr/bin/ssh", "/Users/a/.ssh/id_rsa"));
    EXPECT_FALSE(Detections::ownsSensitive("/usr/bin/scp", "/Users/a/.ssh/id_rsa"));
    EXPECT_FALSE(Detections::ownsSensitive("/usr/bin/ssh", "/Users/a/Library/Keychains/login.keychain-db"));
}

// The marker has "Safari" with a capital, so "safari.app" is not taken for a parent app.
TEST(ParentApps, MarkersAreCaseSensitive)
{
    EXPECT_TRUE(Detections::isParentApp("/Applications/Microsoft Word.app/Contents/MacOS/Microsoft Word"));
    EXPECT_FALSE(Detections::isParentApp("/Applications/safari.app/Contents/MacOS/safari"));
    EXPECT_FALSE(
        Detections::isParentApp("/System/Applications/Utilities/Terminal.app/Contents/MacOS/Terminal"));
}

// An event type with no wording of its own comes back unchanged, as "unlink" does.
TEST(Verbs, PastTenseOfFileEvents)
{
    EXPECT_EQ(Detections::verb("rename"), "moved to");
    EXPECT_EQ(Detections::verb("clone"), "copied to");
    EXPECT_EQ(Detections::verb("setmode"), "chmod'd");
    EXPECT_EQ(Detections::verb("unlink"), "unlink");
}

TEST(OctalMode, ParsesBaseEightOnly)
{
    // 4 * 512 + 7 * 64 + 5 * 8 + 5 = 2541.
    EXPECT_EQ(Detections::parseOctalMode("4755"), 2541);
    EXPECT_EQ(Detections::parseOctalMode("755"), 493);
    EXPECT_EQ(Detections::parseOctalMode("+10"), 8);
    EXPECT_EQ(Detections::parseOctalMode("-10"), -8);
    // Twenty-one sevens are 63 one bits, the largest signed 64-bit value.
    EXPECT_EQ(Detections::parseOctalMode("777777777777777777777"), 0x7fffffffffffffff);
    // A one and twenty-one zeros is 8^21 = 2^63, which fits only as a negative number. The same
    // digits without the sign are in the list below and must be refused, not clamped.
    EXPECT_EQ(
        Detections::parseOctalMode("-1000000000000000000000"), std::numeric_limits<std::int64_t>::min());
    // The whole text must be digits from 0 to 7 after at most a sign: a sign alone, a space inside
    // or a 0x prefix gives nothing.
    for (std::string_view bad : {"rwx", "", "-", "+", "8", "75 5", "1000000000000000000000", "0x1ff"})
        EXPECT_EQ(Detections::parseOctalMode(bad), std::nullopt) << bad;
}

// The sizes catch an entry added or lost by accident, so a deliberate change to a set must change
// its number here.
TEST(LookupSets, Contents)
{
    EXPECT_EQ(Detections::authTypes().size(), 6u);
    EXPECT_TRUE(Detections::authTypes().contains("screensharing_attach"));
    EXPECT_EQ(Detections::systemWriters().size(), 14u);
    EXPECT_TRUE(Detections::systemWriters().contains("Installer"));
    EXPECT_EQ(Detections::childInterpreters().size(), 15u);
    EXPECT_EQ(Detections::sensitiveTCC().size(), 18u);
    EXPECT_EQ(Detections::sensitiveTCC().at("ListenEvent"), "Input Monitoring lets an app read keystrokes.");
}

TEST(EventRuleCatalogue, ThirtyRowsInOrder)
{
    const auto rules = Detections::eventRules();
    // Must stop the test on a wrong count before the first and last rows are read.
    ASSERT_EQ(rules.size(), 30u);
    EXPECT_EQ(rules.front().title, "Password brute force");
    EXPECT_EQ(rules.back().title, "XProtect detection / remediation");
    EXPECT_FALSE(rules.back().technique.has_value());
    // Leaves out the last row, the one without a technique. Writing i + 1 < size also avoids
    // subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < rules.size(); ++i)
        EXPECT_TRUE(rules[i].technique.has_value()) << i;
    // The rules without a note, by title: a row moved or inserted changes nothing here.
    const std::set<std::string_view> withoutNote = {
        Detections::findingRule(Detections::RuleID::passwordChanged).title,
        Detections::findingRule(Detections::RuleID::setuidBit).title,
        Detections::findingRule(Detections::RuleID::remoteThread).title,
        Detections::findingRule(Detections::RuleID::ptraceAttach).title,
        Detections::findingRule(Detections::RuleID::gatekeeperOverride).title,
        Detections::findingRule(Detections::RuleID::signatureInvalidated).title,
        "XProtect detection / remediation",
    };
    // Works both ways: a listed rule that gains a note fails, and so does an unlisted one that
    // loses it.
    for (const Detections::EventRule& rule : rules)
        EXPECT_EQ(rule.why.empty(), withoutNote.contains(rule.title)) << rule.title;
    // Finds a row by title, so the checks below don't depend on its position. A missing title is
    // recorded as a failure and the first row is returned, so the reference stays valid. An ASSERT
    // can't be used here, since it needs a function that returns void.
    auto titled = [&](std::string_view title) -> const Detections::EventRule& {
        const auto found = std::find_if(rules.begin(), rules.end(),
            [&](const Detections::EventRule& rule) { return rule.title == title; });
        EXPECT_NE(found, rules.end()) << title;
        return found == rules.end() ? rules.front() : *found;
    };
    EXPECT_EQ(titled(Detections::findingRule(Detections::RuleID::persistenceLocation).title).source,
        "create, rename, write, copyfile, setmode\u2026");
    EXPECT_EQ(titled(Detections::findingRule(Detections::RuleID::sensitiveData).title).why,
        "Keychains, TCC.db, browser cookies and logins, SSH keys, wallets \u2014 by non-platform "
        "processes that don't own them.");
}

} // namespace
