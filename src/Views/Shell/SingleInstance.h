#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// One running application per user login, over the session bus: the first
// launch owns a well-known name; a later one hands it its files and a reopen
// and ends. Without a session bus every launch runs alone.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quessabrin.Quessabrin")

public:
    static inline const QString kServiceName = QStringLiteral("org.quessabrin.Quessabrin");
    static inline const QString kObjectPath = QStringLiteral("/org/quessabrin/Quessabrin");

    // Asks a running instance, if there is one, to open `files` (absolute
    // paths, LocalPath text) and come forward. True when one took the request.
    static bool forwardToRunning(const QStringList& files, const QString& serviceName = kServiceName);

    // Receives the requests of later launches: `open` gets their files (maybe
    // none) and runs on the GUI thread.
    explicit SingleInstance(std::function<void(const QStringList&)> open, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the name; false without a bus or when another process holds it.
    bool claim(const QString& serviceName = kServiceName);

public slots:
    // The bus method of a later launch: absolute paths, or file URLs of
    // names that are not UTF-8.
    Q_SCRIPTABLE void Open(const QStringList& files);

private:
    std::function<void(const QStringList&)> m_open;
    QString m_serviceName;
};
