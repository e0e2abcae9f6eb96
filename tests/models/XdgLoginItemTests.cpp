#include "Platform/XdgLoginItem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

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
    bool m_had;
    QByteArray m_old;
};

TEST(XdgLoginItem, AutostartFolderFollowsXdgConfigHome)
{
    QTemporaryDir config;
    {
        ConfigHome home(config.path().toUtf8());
        EXPECT_EQ(XdgLoginItem::defaultAutostartDir(), config.path() + QStringLiteral("/autostart"));
        EXPECT_EQ(XdgLoginItem().filePath(), config.path() + QStringLiteral("/autostart/quessabrin.desktop"));
    }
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
    XdgLoginItem item({}, QStringLiteral("/opt/quessabrin/bin/quessabrin"));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(item.setEnabled(false), std::nullopt); // nothing to remove is no error

    ASSERT_EQ(item.setEnabled(true), std::nullopt); // creates the autostart folder
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    const QByteArray entry = readFile(item.filePath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/quessabrin/bin/quessabrin\"\n"));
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
    const Case cases[] = {
        {"/usr/bin/quessabrin", R"("/usr/bin/quessabrin")"},
        {"/home/a b/quessabrin", R"("/home/a b/quessabrin")"},
        {"/x/\"q\"$`", R"("/x/\\"q\\"\\$\\`")"},
        {"/x/back\\slash", R"("/x/back\\\\slash")"},
        {"/x/100%", R"("/x/100%%")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XdgLoginItem::execArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.want)) << c.path;
}

} // namespace
