/*
 * Runs the status checks against small shell scripts and absent paths in a temporary directory, so
 * results do not depend on the tools installed on the host. A test starts from tools(), where
 * nothing exists, replaces the paths it needs with files made by script(), and then reads what
 * ESSystemStatus::gather reports. Event listing and the timed running of a tool are also called
 * directly, with scripts that fail, hang or print noise. Line splitting and the disk access
 * decision need no files and are tested with plain tables.
 */
#include "Live/ESSystemStatus.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

namespace {

// Each test gets its own fixture object and so its own directory, which is removed with it; no
// script survives into another test.
class SystemStatus : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no script is written to an
    // invalid directory.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Writes a shell script and returns its path. Opening for writing truncates, so a loop may
    // reuse one name for several bodies. The file must be closed before it is run: that flushes
    // the text, and Linux refuses to execute a file still open for writing.
    QString script(const QString& name, const QByteArray& body, bool executable = true)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        auto permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        file.setPermissions(permissions);
        return path;
    }

    // Every tool and database path points at a name that does not exist, so a test sees only what
    // it puts in place itself. The application path lies outside /Applications, which makes that
    // check false by default.
    ESSystemStatus::Tools tools()
    {
        ESSystemStatus::Tools t;
        t.eslogger = m_dir.filePath(QStringLiteral("absent-eslogger"));
        t.csrutil = m_dir.filePath(QStringLiteral("absent-csrutil"));
        t.codesign = m_dir.filePath(QStringLiteral("absent-codesign"));
        t.appPath = QStringLiteral("/opt/quessabrin/quessabrin");
        t.privacyDatabases = {m_dir.filePath(QStringLiteral("absent-user.db")),
            m_dir.filePath(QStringLiteral("absent-system.db"))};
        return t;
    }

    QTemporaryDir m_dir;
};

struct ListingCase {
    const char* name;
    QString output;
    QStringList want;
};

// Lines are trimmed and blank ones dropped, so "exec\n\n  open \n" gives exec and open. Names are
// not validated at this stage: the text with a no-break space inside stays one entry.
const ListingCase kListingCases[] = {
    {"LineFeedsAndBlankLines", QStringLiteral("exec\n\n  open \n"),
        {QStringLiteral("exec"), QStringLiteral("open")}},
    {"TabsAndSpacesTrimmed", QStringLiteral("\tfork\t\n \t \nexit"),
        {QStringLiteral("fork"), QStringLiteral("exit")}},
    {"Empty", QString(), {}},
    {"CarriageReturnLineFeedIsOneBreak", QStringLiteral("exec\r\nfork\r\n\r\nexit\r\n"),
        {QStringLiteral("exec"), QStringLiteral("fork"), QStringLiteral("exit")}},
    {"LoneCarriageReturn", QStringLiteral("exec\rfork"), {QStringLiteral("exec"), QStringLiteral("fork")}},
    {"VerticalTabAndFormFeed", QStringLiteral("exec\vfork\fexit"),
        {QStringLiteral("exec"), QStringLiteral("fork"), QStringLiteral("exit")}},
    {"UnicodeBreaks", QStringLiteral("exec\u2028fork\u2029exit\u0085open"),
        {QStringLiteral("exec"), QStringLiteral("fork"), QStringLiteral("exit"), QStringLiteral("open")}},
    {"OtherSpaceIsNoBreak", QStringLiteral("exec\u00A0fork"), {QStringLiteral("exec\u00A0fork")}},
};

class ListingLines : public ::testing::TestWithParam<ListingCase> { };

TEST_P(ListingLines, SplitAtEveryLineBreak)
{
    EXPECT_EQ(ESSystemStatus::parseEventList(GetParam().output), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(SystemStatusText, ListingLines, ::testing::ValuesIn(kListingCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SystemStatusProbe, FullDiskAccessDecisions)
{
    struct Case {
        const char* name;
        std::vector<int> errors; // what opening each candidate gives
        std::optional<bool> want;
        int tried;
    };
    // Each number is the errno from opening a candidate, with 0 for success. Success answers true
    // and EACCES or EPERM answers false, both at once: in userRefused the second file would open
    // but is not tried. ENOENT and ENOTDIR say nothing about access, so the search moves on, and
    // if no candidate decides, the result is empty.
    const Case cases[] = {
        {"userOpens", {0, ENOENT}, true, 1},
        {"userRefused", {EACCES, 0}, false, 1},
        {"userNotPermitted", {EPERM, 0}, false, 1},
        {"systemOpens", {ENOENT, 0}, true, 2},
        {"systemRefused", {ENOTDIR, EPERM}, false, 2},
        {"neither", {ENOENT, ENOENT}, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        int tried = 0;
        // The path is ignored and errors are handed out in call order, so tried ends as the number
        // of candidates probed.
        const auto probe = [&](const QString&) { return c.errors[static_cast<std::size_t>(tried++)]; };
        EXPECT_EQ(
            ESSystemStatus::hasFullDiskAccess({QStringLiteral("u"), QStringLiteral("s")}, probe), c.want)
            << c.name;
        EXPECT_EQ(tried, c.tried) << c.name;
    }
}

TEST_F(SystemStatus, EverythingMissing)
{
    const ESSystemStatus status = ESSystemStatus::gather(tools());
    EXPECT_FALSE(status.osVersion.isEmpty());
    EXPECT_FALSE(status.esloggerPresent);
    EXPECT_TRUE(status.supportedEvents.isEmpty());
    // An empty optional means access could not be determined, which is different from false, a
    // refusal.
    EXPECT_EQ(status.fullDiskAccess, std::nullopt);
    EXPECT_EQ(status.sipStatus, QString());
    EXPECT_EQ(status.appPath, QStringLiteral("/opt/quessabrin/quessabrin"));
    EXPECT_EQ(status.appSignature, QString());
    EXPECT_FALSE(status.appIsAdhoc);
    EXPECT_FALSE(status.appInApplications);
}

TEST_F(SystemStatus, ToolsPresent)
{
    auto t = tools();
    // This script prints names only when its first argument is --list-events, so the expected list
    // also proves that gather passes that argument.
    t.eslogger
        = script(QStringLiteral("eslogger"), "[ \"$1\" = --list-events ] && printf 'exec\\n\\n  open \\n'");
    // The blank first line and the leading space check that the status text is trimmed.
    t.csrutil
        = script(QStringLiteral("csrutil"), "echo; echo ' System Integrity Protection status: disabled.'");
    // All of this goes to standard error, so the signature is found only if that stream is read
    // too. The Executable line, the blank line and the indented Identifier are left out of the
    // expected text; the other four lines stay in order.
    t.codesign = script(QStringLiteral("codesign"),
        "echo \"Executable=$2\" >&2\n"
        "echo 'Identifier=quessabrin' >&2\n"
        "echo 'CodeDirectory v=20400 size=1 flags=0x2(adhoc)' >&2\n"
        "echo 'Signature=adhoc' >&2\n"
        "echo >&2\n"
        "echo 'TeamIdentifier=not set' >&2\n"
        "echo ' Identifier=indented' >&2");
    t.appPath = QStringLiteral("/Applications/Tools/Quessabrin.app");
    // Only a file that can be opened is needed here. The first candidate is absent, so the answer
    // true comes from the second.
    const QString db = script(QStringLiteral("TCC.db"), "");
    t.privacyDatabases = {m_dir.filePath(QStringLiteral("absent.db")), db};

    const ESSystemStatus status = ESSystemStatus::gather(t);
    EXPECT_TRUE(status.esloggerPresent);
    EXPECT_EQ(status.supportedEvents, (QStringList{QStringLiteral("exec"), QStringLiteral("open")}));
    EXPECT_EQ(status.fullDiskAccess, true);
    EXPECT_EQ(status.sipStatus, QStringLiteral("System Integrity Protection status: disabled."));
    EXPECT_TRUE(status.appIsAdhoc);
    EXPECT_TRUE(status.appInApplications);
    EXPECT_EQ(status.appSignature,
        QStringLiteral("Identifier=quessabrin\n"
                       "CodeDirectory v=20400 size=1 flags=0x2(adhoc)\n"
                       "Signature=adhoc\n"
                       "TeamIdentifier=not set"));
}

TEST_F(SystemStatus, NonExecutableESLoggerIsNotRun)
{
    auto t = tools();
    // The script would create this file as its first action, so its absence shows that the script
    // never started, not merely that its output was ignored.
    const QString marker = m_dir.filePath(QStringLiteral("ran"));
    t.eslogger = script(QStringLiteral("eslogger"), "touch '" + marker.toUtf8() + "'; echo exec", false);
    const ESSystemStatus status = ESSystemStatus::gather(t);
    EXPECT_FALSE(status.esloggerPresent);
    EXPECT_TRUE(status.supportedEvents.isEmpty());
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(SystemStatus, ApplicationsFolder)
{
    // The match needs the slash after the folder name: "/Applications/" counts, while
    // "/Applications" and "/ApplicationsX/..." do not. It must also stand at the start of the
    // path, which rules out a user's own Applications folder.
    const std::pair<const char*, bool> cases[] = {
        {"/Applications/Quessabrin.app", true},
        {"/Applications/Sub/Quessabrin.app", true},
        {"/Applications", false},
        {"/Applications/", true},
        {"/ApplicationsX/Quessabrin.app", false},
        {"/Users/me/Applications/Quessabrin.app", false},
    };
    for (const auto& [path, want] : cases) {
        auto t = tools();
        t.appPath = QString::fromUtf8(path);
        EXPECT_EQ(ESSystemStatus::gather(t).appInApplications, want) << path;
    }
}

// Only a successful eslogger's valid names count; its complaints never do.
TEST_F(SystemStatus, SupportedEventTypes)
{
    struct Case {
        const char* name;
        QByteArray body; // empty: no eslogger at all
        const char* want; // the names, separated by blanks
    };
    // A capital, a hyphen, or a colon and blanks disqualify a line, while underscores are fine.
    // Printing exec is not enough: a non-zero exit, a signal or a timeout discards names already
    // printed. In hangs, exec replaces the shell with sleep, so ending the started process leaves
    // no child behind.
    const Case cases[] = {
        {"names", "printf 'exec\\n\\n  open \\n\\tfork\\n'", "exec open fork"},
        {"junkLinesDropped", "printf 'exec\\nUsage: eslogger\\nfile-open\\nExec\\nbtm_launch_item_add\\n'",
            "exec btm_launch_item_add"},
        {"onlyStandardOutput", "echo exec; echo noise >&2", "exec"},
        {"failing", "echo exec; echo NOT_PERMITTED >&2; exit 1", ""},
        {"complaintOnly", "echo 'ERROR: NOT_PERMITTED'; exit 0", ""},
        {"killed", "echo exec; kill -9 $$", ""},
        {"hangs", "echo exec; exec sleep 30", ""},
        {"missing", {}, ""},
    };
    for (const Case& c : cases) {
        const QString eslogger = c.body.isEmpty() ? m_dir.filePath(QStringLiteral("absent"))
                                                  : script(QStringLiteral("eslogger"), c.body);
        // Skipping empty parts turns "" into an empty list; otherwise it would be a list holding
        // one empty string.
        EXPECT_EQ(ESSystemStatus::supportedEventTypes(eslogger, std::chrono::milliseconds(300)),
            QString::fromUtf8(c.want).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            << c.name;
    }
}

TEST_F(SystemStatus, RunMergesOutputAndGivesUpOnHangs)
{
    const QString tool = script(QStringLiteral("tool"), "printf 'out\\n'; printf 'err\\n' >&2");
    EXPECT_EQ(ESSystemStatus::run(tool, {}), QStringLiteral("out\nerr\n"));
    EXPECT_EQ(ESSystemStatus::run(m_dir.filePath(QStringLiteral("missing")), {}), QString());
    const QString hang = script(QStringLiteral("hang"), "echo partial; exec sleep 30");
    // The word printed before the hang is discarded, so a timeout gives the same empty text as a
    // missing tool, and a caller cannot tell the two apart.
    EXPECT_EQ(ESSystemStatus::run(hang, {}, std::chrono::milliseconds(200)), QString());
}

} // namespace
