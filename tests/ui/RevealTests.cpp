// "Reveal in Finder" always does something: the file manager on the session
// bus shows the file; without one, or when it fails, the folder opens
// through the desktop's handler; and when that fails too, the user is told.

#include "../models/PrivateBus.h"
#include "Components/EventContextMenu.h"
#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// org.freedesktop.FileManager1 that records ShowItems and answers it, or
// answers with an error.
class FakeFileManager : public QDBusVirtualObject {
public:
    bool fails = false;
    QStringList shown;
    int answered = 0;

    bool publish(QDBusConnection connection)
    {
        return connection.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), this)
            && connection.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QStringLiteral("ShowItems"))
            return false;
        shown += message.arguments().value(0).toStringList();
        connection.send(fails ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                            QStringLiteral("cannot show"))
                              : message.createReply());
        ++answered;
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

struct RevealCase {
    const char* name;
    enum class FileManager { none, answers, fails } fileManager;
    bool busConnected;
    bool folderOpens;
    // What the user sees happen.
    bool wantShown;
    bool wantFolder;
    bool wantMessage;
};

const RevealCase kRevealCases[] = {
    {"TheFileManagerShowsTheFile", RevealCase::FileManager::answers, true, true, true, false, false},
    {"NoFileManagerOpensTheFolder", RevealCase::FileManager::none, true, true, false, true, false},
    {"AFailingFileManagerOpensTheFolder", RevealCase::FileManager::fails, true, true, true, true, false},
    {"NoBusOpensTheFolder", RevealCase::FileManager::none, false, true, false, true, false},
    {"NothingAnswersSaysSo", RevealCase::FileManager::none, true, false, false, true, true},
};

class Reveal : public PrivateBusTest<UiTest>, public ::testing::WithParamInterface<RevealCase> { };

TEST_P(Reveal, AlwaysDoesSomethingTheUserSees)
{
    const RevealCase& c = GetParam();
    FakeFileManager manager;
    // The file manager's own connection; the reveal asks on another.
    std::optional<QDBusConnection> serverSide;
    if (c.fileManager != RevealCase::FileManager::none) {
        serverSide = s_bus->connect();
        manager.fails = c.fileManager == RevealCase::FileManager::fails;
        ASSERT_TRUE(manager.publish(*serverSide));
    }
    QList<QUrl> folders;
    QStringList messages;
    EventContextMenu::RevealRoutes routes;
    routes.bus = c.busConnected ? s_bus->connect() : QDBusConnection(QStringLiteral("quessabrin-no-bus"));
    routes.openFolder = [&](const QUrl& folder) {
        folders.append(folder);
        return c.folderOpens;
    };
    routes.failed = [&](const QString& message) { messages.append(message); };

    const QString path = QStringLiteral("/var/log/install.log");
    EventContextMenu::revealInFileManager(path, routes);
    ASSERT_TRUE(waitUntil([&] { return !manager.shown.isEmpty() || !folders.isEmpty(); }));
    if (c.wantFolder) {
        ASSERT_TRUE(waitUntil([&] { return !folders.isEmpty(); }));
    }
    if (serverSide) {
        // What the reveal does with the answer comes after the file manager
        // has shown the file: its watcher, deleted once it has handled the
        // answer, is gone by then.
        ASSERT_TRUE(waitUntil([&] { return manager.answered == 1; }));
        ASSERT_TRUE(waitUntil([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return qApp->findChildren<QDBusPendingCallWatcher*>(Qt::FindDirectChildrenOnly).isEmpty();
        }));
    }

    EXPECT_EQ(manager.shown,
        c.wantShown ? QStringList{QStringLiteral("file:///var/log/install.log")} : QStringList());
    EXPECT_EQ(folders, c.wantFolder ? QList<QUrl>{QUrl(QStringLiteral("file:///var/log"))} : QList<QUrl>());
    EXPECT_EQ(messages,
        c.wantMessage ? QStringList{QStringLiteral("Couldn't show \u201C/var/log/install.log\u201D in a file "
                                                   "manager: none answered, and the desktop couldn't open "
                                                   "its folder.")}
                      : QStringList());
    if (serverSide) {
        serverSide->unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        serverSide->unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Reveal, ::testing::ValuesIn(kRevealCases),
    [](const ::testing::TestParamInfo<RevealCase>& info) { return std::string(info.param.name); });

// The path comes from the capture: the message shows it escaped, as every
// screen does, so a hidden character cannot disguise it.
using RevealMessage = UiTest;

TEST_F(RevealMessage, EscapesThePath)
{
    QStringList messages;
    EventContextMenu::RevealRoutes routes;
    routes.bus = QDBusConnection(QStringLiteral("quessabrin-no-bus"));
    routes.openFolder = [](const QUrl&) { return false; };
    routes.failed = [&](const QString& message) { messages.append(message); };

    EventContextMenu::revealInFileManager(QStringLiteral("/tmp/gpj.\u202Eexe"), routes);

    EXPECT_EQ(messages,
        QStringList{QStringLiteral("Couldn't show \u201C/tmp/gpj.\\u202Eexe\u201D in a file manager: none "
                                   "answered, and the desktop couldn't open its folder.")});
}

} // namespace
