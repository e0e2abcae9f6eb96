/*
 * Turns starting at login on and off by writing or deleting one desktop entry, and reads the state
 * back from the disk. Nothing about the state is cached: status() looks at the file on each call,
 * so an entry edited elsewhere shows the next time it is asked. Enabling builds the text with
 * desktopEntry(), which passes the program's path through execArgument(), and then replaces the
 * file as a whole.
 */
#include "Platform/XdgLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// True when the [Desktop Entry] group says Hidden=true.
bool isHidden(const QString& path)
{
    // A file that cannot be opened counts as not hidden, so status() reports an existing but
    // unreadable entry as enabled.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inEntry = false;
    while (!file.atEnd()) {
        // The cap bounds the memory one line can take; the rest of a longer line comes back from
        // the next call as if it were a line of its own.
        const QByteArray line = file.readLine(64 * 1024).trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        // The first Hidden key in the group decides. Spaces around the equals sign do not matter,
        // but the value has to be exactly "true" in lower case.
        if (line.left(equals).trimmed() == "Hidden")
            return line.mid(equals + 1).trimmed() == "true";
    }
    return false;
}

} // namespace

// m_file is built from the member m_dir, not from the parameter, which may already be moved from;
// so m_dir has to stay declared before m_file.
XdgLoginItem::XdgLoginItem(QString autostartDir, QString executable)
    : m_dir(autostartDir.isEmpty() ? defaultAutostartDir() : std::move(autostartDir))
    , m_file(m_dir + QStringLiteral("/quessabrin.desktop"))
    , m_executable(std::move(executable))
{ }

QString XdgLoginItem::defaultAutostartDir()
{
    // The base-directory rules ignore a relative XDG_CONFIG_HOME.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = !config.isEmpty() && QDir::isAbsolutePath(config)
        ? config
        : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString XdgLoginItem::execArgument(const QString& path)
{
    // Inside double quotes, ", `, $ and \ take a backslash; then the value
    // as a whole follows the string rules, which double every backslash.
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // This has to come before the replacements below, whose own backslashes must stay single. The
    // path a$b became a\$b in the loop and becomes a\\$b here.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    quoted.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
    quoted.replace(QStringLiteral("\t"), QStringLiteral("\\t"));
    quoted.replace(QStringLiteral("\r"), QStringLiteral("\\r"));
    // A single percent sign would start a field code such as %f in an Exec line.
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

QByteArray XdgLoginItem::desktopEntry(const QString& executable)
{
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Quessabrin\n"
                                  "Comment=Background monitoring of Endpoint Security activity\n"
                                  "Exec=");
    text += execArgument(executable);
    text += QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

LoginItemStatus XdgLoginItem::status() const
{
    if (!QFileInfo(m_file).isFile())
        return LoginItemStatus::notRegistered;
    return isHidden(m_file) ? LoginItemStatus::notRegistered : LoginItemStatus::enabled;
}

std::optional<QString> XdgLoginItem::setEnabled(bool enabled)
{
    if (!enabled) {
        QFile file(m_file);
        // A missing file is already the wanted state, so switching off twice succeeds.
        if (!file.exists() || file.remove())
            return std::nullopt;
        return file.errorString();
    }
    if (!QDir().mkpath(m_dir))
        return QStringLiteral("The folder \u201c%1\u201d could not be created.").arg(m_dir);
    const QString executable
        = m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
    // The new text goes to a temporary file that takes the entry's place only in commit(), so a
    // failure leaves the old entry whole. commit() also reports an earlier failed write. Replacing
    // everything drops a Hidden=true line too, so enabling works on an entry that was switched
    // off.
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(desktopEntry(executable));
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}
