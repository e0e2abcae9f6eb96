/*
 * Takes a snapshot of the machine's readiness by running command-line tools, probing files and
 * reading their answers into plain values. gather() drives the rest in sequence on the calling
 * thread, and its paths and probe come from a Tools value, so the checks can be pointed elsewhere.
 * Two process runners exist because they treat failure differently: run() hands back whatever a
 * tool printed, while supportedEventTypes() accepts output only from a successful exit. No state
 * is kept between calls apart from constants.
 */
#include "Live/ESSystemStatus.h"

#include "Live/ESLoggerHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Begins with a slash, so it is the system's path as it stands and the user's when appended to the
// home folder.
const QString kPrivacyDatabase = QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db");

// The error number is the useful result: hasFullDiskAccess() tells a refusal from a missing file
// by it.
int openAndClose(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

QString operatingSystemVersion()
{
#ifdef Q_OS_MACOS
    const auto version = QOperatingSystemVersion::current();
    return QStringLiteral("macOS %1.%2.%3")
        .arg(version.majorVersion())
        .arg(version.minorVersion())
        .arg(std::max(version.microVersion(), 0));
#else
    return QSysInfo::prettyProductName();
#endif
}

} // namespace

ESSystemStatus::Tools ESSystemStatus::defaultTools()
{
    Tools tools;
    tools.eslogger = QString::fromUtf8(ESLoggerHelper::kESLoggerPath);
    tools.csrutil = QStringLiteral("/usr/bin/csrutil");
    tools.codesign = QStringLiteral("/usr/bin/codesign");
    tools.appPath = QCoreApplication::applicationFilePath();
    tools.privacyDatabases = {QDir::homePath() + kPrivacyDatabase, kPrivacyDatabase};
    tools.openProbe = openAndClose;
    return tools;
}

ESSystemStatus ESSystemStatus::gather(const Tools& tools)
{
    ESSystemStatus status;
    status.osVersion = operatingSystemVersion();

    const QFileInfo eslogger(tools.eslogger);
    status.esloggerPresent = eslogger.isFile() && eslogger.isExecutable();
    // Without an executable eslogger the list stays empty, which reads as undetermined, not as
    // "supports nothing".
    if (status.esloggerPresent)
        status.supportedEvents = supportedEventTypes(tools.eslogger);

    status.fullDiskAccess
        = hasFullDiskAccess(tools.privacyDatabases, tools.openProbe ? tools.openProbe : openAndClose);
    status.sipStatus = run(tools.csrutil, {QStringLiteral("status")}).trimmed();

    status.appPath = tools.appPath;
    // The closing slash makes this a folder test: /Applications/X.app passes,
    // /ApplicationsOld/X.app and an Applications folder in the user's home don't.
    status.appInApplications = status.appPath.startsWith(QStringLiteral("/Applications/"));

    // codesign writes these details to standard error, so this relies on run() merging the two
    // channels.
    const QString signature = run(tools.codesign, {QStringLiteral("-dv"), status.appPath});
    status.appIsAdhoc = signature.contains(QStringLiteral("adhoc"));
    QStringList kept;
    const QStringList lines = signature.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("Identifier="))
            || line.startsWith(QStringLiteral("TeamIdentifier="))
            || line.startsWith(QStringLiteral("Signature="))
            || line.startsWith(QStringLiteral("CodeDirectory")))
            kept.push_back(line);
    }
    status.appSignature = kept.join(QLatin1Char('\n'));
    return status;
}

QString ESSystemStatus::run(
    const QString& path, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A tool that tries to read input gets end of file at once instead of waiting until the
    // timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(path, arguments);
    if (!process.waitForStarted())
        return {};
    // QProcess keeps reading while it waits, so a large output cannot block the tool.
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // The exit code isn't checked, so a failing tool's message is returned like any other output.
    return QString::fromUtf8(process.readAll());
}

QStringList ESSystemStatus::supportedEventTypes(const QString& eslogger, std::chrono::milliseconds timeout)
{
    // The channels stay separate here, unlike in run(), so that error text can't mix with the
    // names.
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(eslogger, {QStringLiteral("--list-events")});
    if (!process.waitForStarted())
        return {};
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    QStringList names;
    for (const QString& line : parseEventList(QString::fromUtf8(process.readAllStandardOutput()))) {
        // A line that isn't a valid name is skipped by itself; the others are still returned.
        if (ESLoggerHelper::isValidEventName(line.toStdString()))
            names.push_back(line);
    }
    return names;
}

QStringList ESSystemStatus::parseEventList(const QString& output)
{
    QStringList names;
    // Every line break: LF, VT, FF, CR, CR LF (one break), NEL, LS and PS.
    static const QRegularExpression breaks(
        QStringLiteral(R"(\r\n|[\n\x{000B}\f\r\x{0085}\x{2028}\x{2029}])"));
    const QStringList lines = output.split(breaks, Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // Narrows [first, last) from both ends. For a space, "exec" and a tab, the size is 6,
        // first becomes 1 and last 5, so mid(1, 4) gives "exec". In a line of blanks first meets
        // last and nothing is added.
        qsizetype first = 0;
        qsizetype last = line.size();
        const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
        while (first < last && blank(line[first]))
            ++first;
        while (last > first && blank(line[last - 1]))
            --last;
        if (last > first)
            names.push_back(line.mid(first, last - first));
    }
    return names;
}

std::optional<bool> ESSystemStatus::hasFullDiskAccess()
{
    const Tools tools = defaultTools();
    return hasFullDiskAccess(tools.privacyDatabases, tools.openProbe);
}

// The first decisive answer wins: ENOENT then 0 gives true, while EPERM ends the search with false
// before the second path is tried. An empty list gives no answer. The probe must be callable.
std::optional<bool> ESSystemStatus::hasFullDiskAccess(const QStringList& candidates, const OpenProbe& probe)
{
    for (const QString& path : candidates) {
        const int error = probe(path);
        if (error == 0)
            return true;
        if (error == EPERM || error == EACCES)
            return false;
    }
    return std::nullopt;
}
