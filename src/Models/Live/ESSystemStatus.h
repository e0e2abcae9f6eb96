#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// How ready this machine is for live capture. A plain value; `gather()`
// collects it on a worker. Missing tools give empty values, never errors.
struct ESSystemStatus {
    QString osVersion;
    bool esloggerPresent = false;
    QStringList supportedEvents;
    std::optional<bool> fullDiskAccess;
    QString sipStatus;
    QString appPath;
    QString appSignature;
    bool appIsAdhoc = false;
    bool appInApplications = false;

    // Opens `path` read-only and closes it again: 0, or the errno of the open.
    using OpenProbe = std::function<int(const QString& path)>;

    // Where the checks look; tests point these at stand-ins.
    struct Tools {
        QString eslogger;
        QString csrutil;
        QString codesign;
        QString appPath;
        QStringList privacyDatabases;
        OpenProbe openProbe;
    };

    // The build-time eslogger, /usr/bin/csrutil, /usr/bin/codesign, this
    // executable, and the user's then the system's privacy database.
    static Tools defaultTools();

    // Gathers a complete status on the calling thread. It runs tools: never
    // on the GUI thread, but in a runner's job (Support/LatestJob.h).
    static ESSystemStatus gather(const Tools& tools);

    // Runs `path` with `arguments`; standard output and error merged, decoded
    // as UTF-8, untrimmed. Empty when the tool cannot start or outlives
    // `timeout` (it is then killed). Blocks the calling thread.
    static QString run(const QString& path, const QStringList& arguments,
        std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // `eslogger --list-events` on the calling thread: the valid event names
    // it prints, in its order. Empty — undetermined — when eslogger cannot
    // start, fails, is killed or outlives `timeout`, so its complaints are
    // never taken for names.
    static QStringList supportedEventTypes(
        const QString& eslogger, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // `eslogger --list-events` output: one name a line (split at every line
    // break, CR LF counting as one), blank lines dropped, spaces and tabs
    // trimmed, in output order.
    static QStringList parseEventList(const QString& output);

    // Full Disk Access, probed by opening the privacy databases in order:
    // an open means yes; EPERM or EACCES means no at once; any other error
    // tries the next; absent when no candidate decides.
    static std::optional<bool> hasFullDiskAccess();
    static std::optional<bool> hasFullDiskAccess(const QStringList& candidates, const OpenProbe& probe);

    bool operator==(const ESSystemStatus&) const = default;
};
