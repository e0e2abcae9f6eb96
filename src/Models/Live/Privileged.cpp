/*
 * Turns a command into the arguments of one of three launchers, runs that launcher to its end and
 * sorts the outcome into output, cancellation or a failure message. run only moves runBlocking to
 * a worker thread; runBlocking gets its arguments from launcherArguments, which for osascript
 * wraps the command with appleScript. Calls share no state: each has its own QProcess, and the
 * worker holds copies of the command, prompt and launcher.
 */
#include "Live/Privileged.h"

#include "Support/Guard.h"

#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

QString PrivilegedError::description() const
{
    if (kind == Kind::cancelled)
        return QStringLiteral("Administrator authorisation was cancelled.");
    return message;
}

namespace Privileged {

namespace {

constexpr int kPkexecDismissed = 126;

QStringList launcherArguments(
    const PrivilegedLauncher& launcher, const QString& command, const QString& prompt)
{
    // The command stays one list element, because QProcess passes arguments on without a shell of
    // its own. The prompt reaches osascript alone.
    switch (launcher.kind) {
    case PrivilegedLauncher::Kind::direct:
        return {QStringLiteral("-c"), command};
    case PrivilegedLauncher::Kind::pkexec:
        return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), command};
    case PrivilegedLauncher::Kind::osascript:
        return {QStringLiteral("-e"), appleScript(command, prompt)};
    }
    return {};
}

} // namespace

QString livePrompt()
{
    return QStringLiteral(
        "Quessabrin needs administrator access to run eslogger and stream Endpoint Security events.");
}

PrivilegedLauncher defaultLauncher()
{
#ifdef Q_OS_MACOS
    return {PrivilegedLauncher::Kind::osascript, QStringLiteral("/usr/bin/osascript")};
#else
    if (geteuid() == 0)
        return {PrivilegedLauncher::Kind::direct, QStringLiteral("/bin/sh")};
    return {PrivilegedLauncher::Kind::pkexec, QStringLiteral("/usr/bin/pkexec")};
#endif
}

PrivilegedResult runBlocking(
    const QString& command, const QString& prompt, const PrivilegedLauncher& launcher)
{
    QProcess process;
    // A command that reads its standard input gets end of file at once instead of waiting for the
    // timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(launcher.program, launcherArguments(launcher, command, prompt));
    if (!process.waitForStarted()) {
        return {{},
            PrivilegedError::failed(
                QStringLiteral("Cannot start %1: %2").arg(launcher.program, process.errorString()))};
    }
    // The limit covers the authorisation dialog and the command together; the default five minutes
    // become 300000 ms.
    if (!process.waitForFinished(static_cast<int>(launcher.timeout.count()))) {
        // kill only sends the signal, so the second wait lets the process be reaped before
        // QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        return {
            {}, PrivilegedError::failed(QStringLiteral("%1 did not finish in time.").arg(launcher.program))};
    }
    // Both pipes were buffered by QProcess while it waited, so neither can fill up.
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {output, std::nullopt};

    // The exit code means something only after a normal exit, so it is tested second. The same
    // code depends on the launcher: 126 from pkexec is a cancellation, while 126 from a direct
    // /bin/sh with no error text becomes "/bin/sh exited with status 126".
    const bool cancelled
        = (launcher.kind == PrivilegedLauncher::Kind::pkexec && process.exitStatus() == QProcess::NormalExit
              && process.exitCode() == kPkexecDismissed)
        || (launcher.kind == PrivilegedLauncher::Kind::osascript && errors.contains(QStringLiteral("-128")));
    if (cancelled)
        return {{}, PrivilegedError::cancelled()};

    QString message = errors.trimmed();
    if (message.isEmpty()) {
        message = process.exitStatus() == QProcess::NormalExit
            ? QStringLiteral("%1 exited with status %2").arg(launcher.program).arg(process.exitCode())
            : QStringLiteral("%1 crashed").arg(launcher.program);
    }
    return {{}, PrivilegedError::failed(message)};
}

QFuture<PrivilegedResult> run(
    const QString& command, const QString& prompt, const PrivilegedLauncher& launcher)
{
    // Not on the job pool: the helper started here would inherit its threads'
    // lowered priority, and a live capture must keep up with the system.
    // Nothing is thrown out of the worker: the future's value is read on the
    // GUI thread, where a stored exception would be thrown again.
    return QtConcurrent::run([command, prompt, launcher] {
        // Failed until it succeeds: a failure whose text finds no memory
        // either must not read as a start.
        PrivilegedResult result;
        result.error = PrivilegedError::failed(QString());
        Guard::run([&] { result = runBlocking(command, prompt, launcher); },
            [&](const JobFailure& failure) {
                result.error = PrivilegedError::failed(
                    failure.sentence(QStringLiteral("ask for administrator rights")));
            });
        return result;
    });
}

QString appleScript(const QString& command, const QString& prompt)
{
    // Backslashes must go first: escaping a quote adds a backslash, which a later backslash pass
    // would double, leaving the quote free to end the AppleScript string.
    QString escaped = command;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    QString safePrompt = prompt;
    safePrompt.replace(QLatin1Char('"'), QLatin1Char('\''));
    return QStringLiteral("do shell script \"") + escaped + QStringLiteral("\" with prompt \"") + safePrompt
        + QStringLiteral("\" with administrator privileges");
}

QString shellQuote(const QString& text)
{
    // Nothing can be escaped inside single quotes, so each one closes the string, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'. Empty text becomes '', still one argument.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace Privileged
