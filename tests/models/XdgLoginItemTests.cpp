/*
 * Checks the desktop entry that registers the program for autostart: its folder, its content, how
 * its status is read and how the program's path is quoted. Tests either hand XdgLoginItem a
 * temporary folder or redirect XDG_CONFIG_HOME with ConfigHome, so the user's own autostart folder
 * is left alone. execProgram() decodes an Exec line by itself, without help from XdgLoginItem, so
 * a path that survives the round trip was quoted correctly.
 */
#include "Platform/XdgLoginItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates missing parent folders first; the file is flushed and closed when the function returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that is missing or cannot be opened reads as empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets XDG_CONFIG_HOME for one test and puts the old value back.
class ConfigHome {
public:
    explicit ConfigHome(const QByteArray& value)
        : m_had(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
        , m_old(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", value);
    }
    ~ConfigHome()
    {
        if (m_had)
            qputenv("XDG_CONFIG_HOME", m_old);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

private:
    // Tells an unset variable from one set to an empty text, which qgetenv() alone does not make
    // plain. Both members are filled before the constructor body overwrites the variable.
    bool m_had;
    QByteArray m_old;
};

// The program an autostart entry runs, read back as a session manager
// would: the string escapes of the value first, then the quoting of one
// argument, then "%%". Empty when the line is not one quoted argument.
QString execProgram(const QByteArray& entry)
{
    QString value;
    for (const QByteArray& line : entry.split('\n')) {
        // If there are several Exec lines, the last one is used.
        if (line.startsWith("Exec="))
            value = QString::fromUtf8(line.mid(5));
    }
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        // Two backslashes become one, so \\$ in the file leaves \$ for the quoting step below.
        // Letters without a meaning of their own stand for themselves.
        const QChar next = value[++i];
        unescaped += next == u's' ? QChar(u' ')
            : next == u'n'        ? QChar(u'\n')
            : next == u't'        ? QChar(u'\t')
            : next == u'r'        ? QChar(u'\r')
                                  : next;
    }
    // The length check keeps a single quote mark from counting as both the opening and the closing
    // one.
    if (unescaped.size() < 2 || !unescaped.startsWith(u'"') || !unescaped.endsWith(u'"'))
        return {};
    QString argument;
    for (qsizetype i = 1; i + 1 < unescaped.size(); ++i) {
        QChar c = unescaped[i];
        if (c == u'"')
            return {}; // an unescaped quote ends the argument early
        if (c == u'\\') {
            c = unescaped[++i];
            // Inside the quotes a backslash may stand only before a quote, a backtick, a dollar
            // sign or another backslash; anything else makes the argument invalid.
            if (c != u'"' && c != u'`' && c != u'$' && c != u'\\')
                return {};
        }
        argument += c;
    }
    return argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

TEST(XdgLoginItem, AutostartFolderFollowsXdgConfigHome)
{
    QTemporaryDir config;
    {
        // The inner scope ends the redirection before the next values are tried.
        ConfigHome home(config.path().toUtf8());
        EXPECT_EQ(XdgLoginItem::defaultAutostartDir(), config.path() + QStringLiteral("/autostart"));
        EXPECT_EQ(XdgLoginItem().filePath(), config.path() + QStringLiteral("/autostart/quessabrin.desktop"));
    }
    // An empty or relative XDG_CONFIG_HOME is ignored, and the folder falls back to .config in the
    // home folder.
    for (const QByteArray& unusable : {QByteArray(), QByteArray("relative/config")}) {
        ConfigHome home(unusable);
        EXPECT_EQ(
            XdgLoginItem::defaultAutostartDir(), QDir::homePath() + QStringLiteral("/.config/autostart"));
    }
}

TEST(XdgLoginItem, RegisterWritesTheEntryAndUnregisterRemovesIt)
{
    QTemporaryDir config;
    ConfigHome home(config.path().toUtf8());
    // The space needs the quotes, and the percent sign has to be doubled because it starts a field
    // code in an Exec line.
    const QString executable = QStringLiteral("/opt/Quessabrin App/bin/quessabrin 100%");
    // With no folder given, the item uses the one below XDG_CONFIG_HOME, which the line above
    // redirected.
    XdgLoginItem item({}, executable);
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(item.setEnabled(false), std::nullopt); // nothing to remove is no error

    ASSERT_EQ(item.setEnabled(true), std::nullopt); // creates the autostart folder
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    const QByteArray entry = readFile(item.filePath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/Quessabrin App/bin/quessabrin 100%%\"\n"))
        << entry.toStdString();
    EXPECT_EQ(execProgram(entry), executable);
    EXPECT_FALSE(entry.contains("Hidden"));

    ASSERT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(QFile::exists(item.filePath()));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST(XdgLoginItem, HiddenEntryCountsAsNotRegistered)
{
    struct Case {
        const char* content;
        LoginItemStatus want;
    };
    // Hidden=true switches an entry off only inside the [Desktop Entry] group, with or without
    // spaces around the equals sign. The same line in another group has no effect, and even an
    // empty file counts as enabled because it exists.
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nHidden=true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nHidden = true\n", LoginItemStatus::notRegistered},
        {"[Desktop Entry]\nHidden=false\n", LoginItemStatus::enabled},
        {"[Desktop Action x]\nHidden=true\n[Desktop Entry]\nType=Application\n", LoginItemStatus::enabled},
        {"", LoginItemStatus::enabled},
    };
    QTemporaryDir config;
    XdgLoginItem item(config.path());
    for (const Case& c : cases) {
        writeFile(item.filePath(), c.content);
        EXPECT_EQ(item.status(), c.want) << c.content;
    }
    // Registering again replaces an entry the session settings switched off.
    writeFile(item.filePath(), "[Desktop Entry]\nHidden=true\n");
    ASSERT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
}

TEST(XdgLoginItem, FailureGivesAReason)
{
    QTemporaryDir config;
    // The autostart "folder" is a file, so nothing can be created inside it.
    writeFile(config.filePath(QStringLiteral("autostart")), "not a folder");
    XdgLoginItem item(config.filePath(QStringLiteral("autostart")), QStringLiteral("/bin/true"));
    // A failed registration returns a text to show, and the status still says that nothing is
    // registered.
    const auto error = item.setEnabled(true);
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST(XdgLoginItem, ExecArgumentQuotesAndEscapes)
{
    struct Case {
        const char* path;
        const char* want;
    };
    // Two layers of escaping add up. A quote mark becomes \" for the argument, then \\" for the
    // string value, and a single backslash ends up as four. A newline or tab needs only the string
    // layer, so it has one backslash, and each percent sign is doubled.
    const Case cases[] = {
        {"/usr/bin/quessabrin", R"("/usr/bin/quessabrin")"},
        {"/home/a b/quessabrin", R"("/home/a b/quessabrin")"},
        {"/x/\"q\"$`", R"("/x/\\"q\\"\\$\\`")"},
        {"/x/back\\slash", R"("/x/back\\\\slash")"},
        {"/x/100%", R"("/x/100%%")"},
        {"/x/%f and %%", R"("/x/%%f and %%%%")"},
        {"/x/line\nfeed\ttab", R"("/x/line\nfeed\ttab")"},
    };
    for (const Case& c : cases) {
        const QString argument = XdgLoginItem::execArgument(QString::fromUtf8(c.path));
        EXPECT_EQ(argument, QString::fromUtf8(c.want)) << c.path;
        // Decoding must give back the original path, so the expected texts above are checked
        // against the reading rules as well.
        EXPECT_EQ(execProgram("Exec=" + argument.toUtf8()), QString::fromUtf8(c.path)) << c.path;
    }
}

} // namespace
