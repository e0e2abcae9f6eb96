/*
 * Checks how a command is quoted for AppleScript and the shell, and how a launcher's exit becomes
 * output or an error. No authorisation dialog is involved: the launcher is /bin/sh itself, a small
 * script in a temporary folder, or a path that does not exist. The launcher's Kind decides how its
 * exit status and error text are read. Both entry points are used: run() gives a future-like value
 * whose result() is waited for, and runBlocking() returns the outcome directly.
 */
#include "Live/Privileged.h"

#include "../support/LiveMonitorFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(PrivilegedText, AppleScriptEscapesCommandAndPrompt)
{
    struct Case {
        const char* command;
        const char* prompt;
        const char* want;
    };
    // In the command, backslashes have to be doubled before quotes are escaped: \" becomes \\\",
    // while the other order would double the backslash added for the quote too. Double quotes in
    // the prompt turn into apostrophes, so Say "hi" reads Say 'hi'.
    const Case cases[] = {
        {"ls", "Allow", R"(do shell script "ls" with prompt "Allow" with administrator privileges)"},
        {R"(echo "a\b")", R"(Say "hi")",
            R"(do shell script "echo \"a\\b\"" with prompt "Say 'hi'" with administrator privileges)"},
        {R"(\")", R"(\)", R"(do shell script "\\\"" with prompt "\" with administrator privileges)"},
        {"", "", R"(do shell script "" with prompt "" with administrator privileges)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Privileged::appleScript(QString::fromUtf8(c.command), QString::fromUtf8(c.prompt)),
            QString::fromUtf8(c.want))
            << c.command;
    }
}

TEST(PrivilegedText, ShellQuote)
{
    // Inside single quotes the shell expands nothing, so only the apostrophe needs work: it closes
    // the quotes, adds an escaped apostrophe and opens them again, which turns Bob's into
    // 'Bob'\''s'. An empty text still gives a pair of quotes, or the argument would vanish.
    const std::pair<const char*, const char*> cases[] = {
        {"/Apps/Bob's/x", R"('/Apps/Bob'\''s/x')"},
        {"", "''"},
        {"''", R"(''\'''\''')"},
        {"a b $x `y`", "'a b $x `y`'"},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(Privileged::shellQuote(QString::fromUtf8(text)), QString::fromUtf8(want)) << text;
}

TEST(PrivilegedText, CancelledDescription)
{
    // A cancellation has a fixed sentence, while a failure shows its own message unchanged.
    EXPECT_EQ(PrivilegedError::cancelled().description(),
        QStringLiteral("Administrator authorisation was cancelled."));
    EXPECT_EQ(PrivilegedError::failed(QStringLiteral("boom")).description(), QStringLiteral("boom"));
}

// A quoted text reaches the shell unchanged, whatever it holds.
TEST(PrivilegedRun, QuotedTextSurvivesTheShell)
{
    const QString hostile = QStringLiteral("it's \"$HOME\" `id` \\n; rm -rf /nothing\n'' \u00e9");
    const PrivilegedLauncher shell{PrivilegedLauncher::Kind::direct, QStringLiteral("/bin/sh")};
    // printf '%s' neither interprets escapes in its argument nor adds a newline, so the output can
    // be compared whole.
    const auto result
        = Privileged::run(QStringLiteral("printf '%s' ") + Privileged::shellQuote(hostile), QString(), shell)
              .result();
    ASSERT_TRUE(result.ok()) << result.error->description().toStdString();
    EXPECT_EQ(result.output, hostile);
}

// Launchers stood in for by small scripts: how each exit maps to an outcome.
TEST(PrivilegedRun, MapsLauncherExits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto script = [&](const QString& name, const QByteArray& body) {
        return writeShellScript(dir.filePath(name), body);
    };
    using Kind = PrivilegedLauncher::Kind;
    struct Case {
        const char* name;
        Kind kind;
        QByteArray body;
        std::optional<PrivilegedError> error;
        QString output;
    };
    // Exit 126 is a cancellation from pkexec but an ordinary failure from a direct launcher. Both
    // osascript cases exit with 1, so only the error text tells them apart. Error text is trimmed,
    // as "  Not authorized" with two newlines shows, but successful output keeps its spaces and
    // newline, and what went to standard error is left out of it.
    const Case cases[] = {
        {"ok", Kind::pkexec, "echo \" out \"; echo noise >&2", std::nullopt, QStringLiteral(" out \n")},
        {"dismissed", Kind::pkexec, "exit 126", PrivilegedError::cancelled(), {}},
        {"notAuthorised", Kind::pkexec, "printf '  Not authorized\\n\\n' >&2; exit 127",
            PrivilegedError::failed(QStringLiteral("Not authorized")), {}},
        {"directExit126", Kind::direct, "echo 'cannot execute' >&2; exit 126",
            PrivilegedError::failed(QStringLiteral("cannot execute")), {}},
        {"osascriptCancel", Kind::osascript, "echo 'execution error: User canceled. (-128)' >&2; exit 1",
            PrivilegedError::cancelled(), {}},
        {"osascriptFailure", Kind::osascript, "echo ' 0:1: execution error: nope (1)' >&2; exit 1",
            PrivilegedError::failed(QStringLiteral("0:1: execution error: nope (1)")), {}},
    };
    for (const Case& c : cases) {
        const PrivilegedLauncher launcher{c.kind, script(QString::fromUtf8(c.name), c.body)};
        const auto result
            = Privileged::run(QStringLiteral("true"), QStringLiteral("prompt"), launcher).result();
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_EQ(result.output, c.output) << c.name;
    }

    // Silent failures still say something.
    const PrivilegedLauncher silent{Kind::pkexec, script(QStringLiteral("silent"), "exit 3")};
    // With nothing on standard error, the message is built from the program's path and its exit
    // status.
    const auto silentResult = Privileged::runBlocking(QStringLiteral("true"), QString(), silent);
    ASSERT_FALSE(silentResult.ok());
    EXPECT_EQ(silentResult.error->message, silent.program + QStringLiteral(" exited with status 3"));

    // The pkexec launcher hands the command to /bin/sh -c.
    const PrivilegedLauncher echoArgs{Kind::pkexec, script(QStringLiteral("args"), "printf '[%s]' \"$@\"")};
    EXPECT_EQ(Privileged::runBlocking(QStringLiteral("id -u"), QString(), echoArgs).output,
        QStringLiteral("[/bin/sh][-c][id -u]"));
}

// Far more than a pipe holds on both channels: the pipes are read while the
// command runs, so it never blocks on a full one.
TEST(PrivilegedRun, LargeOutputDoesNotDeadlock)
{
    const PrivilegedLauncher shell{PrivilegedLauncher::Kind::direct, QStringLiteral("/bin/sh")};
    // tr replaces the zero bytes with letters, so each byte becomes one character and the sizes
    // can be compared directly.
    const auto ok = Privileged::runBlocking(
        QStringLiteral("head -c 1048576 /dev/zero | tr '\\0' o; head -c 1048576 /dev/zero | tr '\\0' e >&2"),
        QString(), shell);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.output.size(), 1048576);
    // The failure message holds the whole megabyte of error text, with nothing cut off.
    const auto failed = Privileged::runBlocking(
        QStringLiteral("head -c 1048576 /dev/zero | tr '\\0' e >&2; exit 2"), QString(), shell);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error->message.size(), 1048576);
}

TEST(PrivilegedRun, MissingLauncherFails)
{
    // A launcher that cannot start is a failure, not a cancellation, even for the pkexec kind.
    const PrivilegedLauncher missing{PrivilegedLauncher::Kind::pkexec, QStringLiteral("/nonexistent/pkexec")};
    const auto result = Privileged::run(QStringLiteral("true"), QString(), missing).result();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->kind, PrivilegedError::Kind::failed);
    EXPECT_TRUE(result.error->message.startsWith(QStringLiteral("Cannot start /nonexistent/pkexec: ")))
        << result.error->message.toStdString();
}

TEST(PrivilegedRun, TimesOut)
{
    PrivilegedLauncher slow{PrivilegedLauncher::Kind::direct, QStringLiteral("/bin/sh")};
    slow.timeout = std::chrono::milliseconds(200);
    // exec puts sleep in the shell's own process, so no separate child is left holding the pipes
    // when that process is stopped. The 30 seconds are far beyond the 200 ms limit.
    const auto result = Privileged::runBlocking(QStringLiteral("exec sleep 30"), QString(), slow);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->message, QStringLiteral("/bin/sh did not finish in time."));
}

} // namespace
