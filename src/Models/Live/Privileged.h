#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Why a privileged command did not run.
struct PrivilegedError {
    enum class Kind { failed, cancelled };

    Kind kind = Kind::failed;
    QString message; // failed only

    static PrivilegedError failed(QString message) { return {Kind::failed, std::move(message)}; }
    static PrivilegedError cancelled() { return {Kind::cancelled, {}}; }

    // The text shown to the user: the message, or the fixed cancel text.
    QString description() const;

    bool operator==(const PrivilegedError&) const = default;
};

// The command's standard output, or the error; exactly one is set.
struct PrivilegedResult {
    QString output;
    std::optional<PrivilegedError> error;

    bool ok() const { return !error.has_value(); }
};

// How a command reaches a root shell.
struct PrivilegedLauncher {
    enum class Kind {
        direct, // already root: program -c CMD
        pkexec, // program /bin/sh -c CMD; exit 126 = the dialog was dismissed
        osascript, // program -e 'do shell script … with administrator privileges'; "-128" = cancelled
    };

    Kind kind = Kind::direct;
    QString program;
    // The prompt waits for a person, so the limit is generous; it only keeps a
    // wedged tool from holding a worker for ever.
    std::chrono::milliseconds timeout = std::chrono::minutes(5);
};

// Runs one shell command as root: directly when this process is root,
// through pkexec otherwise (osascript on macOS).
namespace Privileged {

// Text the live monitor shows at the administrator prompt.
QString livePrompt();

// The platform's launcher: osascript on macOS; /bin/sh when running as root;
// /usr/bin/pkexec otherwise.
PrivilegedLauncher defaultLauncher();

// Runs on a worker thread and never blocks the caller. Cancelled is its own
// outcome; every other failure (including a launcher that cannot start or
// times out) is `failed` with a message.
QFuture<PrivilegedResult> run(
    const QString& command, const QString& prompt, const PrivilegedLauncher& launcher = defaultLauncher());

// The same, synchronously, on the calling thread; never call it on the GUI thread.
PrivilegedResult runBlocking(
    const QString& command, const QString& prompt, const PrivilegedLauncher& launcher);

// The AppleScript statement: do shell script "<command>" with prompt "<prompt>"
// with administrator privileges. Backslashes, then double quotes, of the
// command are escaped; double quotes of the prompt become single quotes.
QString appleScript(const QString& command, const QString& prompt);

// The one quoting for anything handed to a shell: 'text', each ' as '\''.
QString shellQuote(const QString& text);

} // namespace Privileged
