#include "Components/CodeBox.h"
#include "Components/Spinner.h"
#include "Components/SymbolLabel.h"
#include "LayoutChecks.h"
#include "Screens/Setup/SetupCommand.h"
#include "Screens/Setup/SetupView.h"
#include "Shell/MainWindow.h"
#include "ShellHarness.h"
#include "UiTestSupport.h"

#include <gmock/gmock.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <cerrno>

namespace {

const QString kDefaultOutput = QStringLiteral("~/Desktop/es-capture.json");

class SetupViewTest : public ShellHarness {
protected:
    // An executable shell script in the test's folder.
    QString script(const QString& name, const QByteArray& body)
    {
        const QString path = writeFile(name, QByteArray("#!/bin/sh\n") + body);
        // writeFile makes a plain file; without the owner's execute bit it could not be started as
        // a program.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }
    // Starts from a machine with none of the tools: the three paths point into the test's folder,
    // where no such files are made. The probe ignores the path it is given, so the privacy
    // database need not exist either; its answer is an errno value, with 0 for a successful open.
    // Tests replace single members to add a tool.
    ESSystemStatus::Tools tools(int probeAnswer)
    {
        ESSystemStatus::Tools t;
        t.eslogger = tempPath(QStringLiteral("missing-eslogger"));
        t.csrutil = tempPath(QStringLiteral("missing-csrutil"));
        t.codesign = tempPath(QStringLiteral("missing-codesign"));
        t.appPath = QStringLiteral("/Applications/Quessabrin.app");
        t.privacyDatabases = {QStringLiteral("/nowhere/TCC.db")};
        t.openProbe = [probeAnswer](const QString&) { return probeAnswer; };
        return t;
    }
    static SymbolLabel* row(SetupView& view, const char* name)
    {
        return find<SymbolLabel>(view, QString::fromLatin1(name));
    }
    // Counts the checks finished since the spy was made, dropped ones included, so a test that
    // runs a second check waits for 2.
    static bool finished(QSignalSpy& spy, int count)
    {
        return waitUntil([&] { return spy.count() >= count; });
    }
};

// ---- Readiness ----

struct ReadinessCase {
    const char* name;
    bool eslogger; // a stand-in script that lists `listed`
    const char* listed;
    bool csrutil;
    const char* codesignOutput; // null: no codesign
    int probe; // the privacy database's open: 0, EPERM or ENOENT
    // Decides the location note: /Applications/Quessabrin.app shows none, /opt/q/quessabrin does.
    const char* appPath;
    // Rows: text ("%eslogger" the stand-in's path, "%os" the OS version) and symbol.
    const char* esloggerText;
    const char* esloggerSymbol;
    const char* typesText;
    const char* typesSymbol;
    const char* accessText;
    const char* accessSymbol;
    const char* sipText;
    bool adhocNote;
    bool locationNote;
    const char* command; // after "sudo eslogger " for the default fields; "<all>": every essentials name
};

const char* const kCheck = "checkmark.circle.fill";
const char* const kCross = "xmark.circle.fill";
const char* const kInfo = "info.circle";

// Ready lists three events that the essentials preset also holds, so the count is 3 and the
// command narrows to exec fork exit. With no eslogger, or one that prints nothing, the count is 0
// and the command falls back to the whole preset. The probe separates refusal from doubt: EPERM
// gives the cross, ENOENT the info symbol.
const ReadinessCase kReadiness[] = {
    {"Ready", true, "exec\nfork\nexit\n", true, "Signature size=9000\nAuthority=Developer ID", 0,
        "/Applications/Quessabrin.app", "eslogger found at %eslogger", kCheck,
        "3 event types supported on %os", kCheck, "Quessabrin has Full Disk Access", kCheck,
        "System Integrity Protection status: enabled.", false, false, "exec fork exit"},
    {"NothingThere", false, "", false, "Signature=adhoc", EPERM, "/opt/q/quessabrin",
        "eslogger not found (needs macOS 13 or later)", kCross, "0 event types supported on %os", kCross,
        "Quessabrin does not have Full Disk Access \u2014 live capture will be refused", kCross,
        "SIP status unknown", true, true, "<all>"},
    {"SilentEsloggerUndecidedAccess", true, "", false, nullptr, ENOENT, "/Applications/Quessabrin.app",
        "eslogger found at %eslogger", kCheck, "0 event types supported on %os", kCross,
        "Full Disk Access status unknown", kInfo, "SIP status unknown", false, false, "<all>"},
};

class SetupViewReadiness : public SetupViewTest, public ::testing::WithParamInterface<ReadinessCase> { };

TEST_P(SetupViewReadiness, ShowsEachRowWithItsSymbolAndTheNotes)
{
    const ReadinessCase& c = GetParam();
    ESSystemStatus::Tools t = tools(c.probe);
    // The scripts ignore their arguments and print the same text for any call. The text becomes a
    // printf format inside the shell's single quotes, so a case must not contain an apostrophe or
    // a percent sign.
    if (c.eslogger)
        t.eslogger = script(QStringLiteral("eslogger"), QByteArray("printf '") + c.listed + "'\n");
    if (c.csrutil)
        t.csrutil
            = script(QStringLiteral("csrutil"), "echo 'System Integrity Protection status: enabled.'\n");
    if (c.codesignOutput)
        t.codesign
            = script(QStringLiteral("codesign"), QByteArray("printf '") + c.codesignOutput + "\\n' >&2\n");
    t.appPath = QString::fromUtf8(c.appPath);
    SetupView view(services(), t);
    // Connected before the view is shown, so a check that finishes while the window is coming up
    // is counted too.
    QSignalSpy spy(&view, &SetupView::checkFinished);
    show(view);
    ASSERT_TRUE(finished(spy, 1));
    ASSERT_TRUE(view.status().has_value());
    // Taken from the view's own result, so the expected text fits whatever system runs the test.
    const QString os = view.status()->osVersion;
    const auto text = [&](const char* pattern) {
        QString s = QString::fromUtf8(pattern);
        s.replace(QStringLiteral("%eslogger"), t.eslogger);
        s.replace(QStringLiteral("%os"), os);
        return s;
    };
    const std::pair<const char*, std::pair<const char*, const char*>> rows[] = {
        {"setup.check.eslogger", {c.esloggerText, c.esloggerSymbol}},
        {"setup.check.types", {c.typesText, c.typesSymbol}},
        {"setup.check.access", {c.accessText, c.accessSymbol}},
        {"setup.check.sip", {c.sipText, kInfo}},
    };
    for (const auto& [name, want] : rows) {
        SymbolLabel* shown = row(view, name);
        EXPECT_EQ(shown->text(), text(want.first)) << name;
        EXPECT_EQ(shown->symbol(), QString::fromLatin1(want.second)) << name;
        // Rows carry paths and tool output; as plain text, a < or & in them is shown and not read
        // as markup.
        EXPECT_EQ(shown->textLabel()->textFormat(), Qt::PlainText) << name;
    }
    // Derived from the expected symbol: a check mark must be green, a cross red.
    EXPECT_EQ(row(view, "setup.check.types")->symbolTint(),
        Palette::Tint::of(QString::fromLatin1(c.typesSymbol) == QLatin1String(kCheck) ? Palette::Named::green
                                                                                      : Palette::Named::red));
    EXPECT_EQ(row(view, "setup.check.sip")->symbolTint(), Palette::Tint::secondary());

    EXPECT_EQ(row(view, "setup.note.adhoc")->isVisible(), c.adhocNote);
    EXPECT_EQ(row(view, "setup.note.location")->isVisible(), c.locationNote);
    if (c.locationNote) {
        EXPECT_EQ(row(view, "setup.note.location")->text(),
            QStringLiteral("Running from ") + t.appPath
                + QStringLiteral(
                    ". Grant access to the copy you actually use \u2014 ideally in /Applications."));
    }

    QString names = QString::fromUtf8(c.command);
    // Cuts the names out of a built command: "sudo eslogger " is 14 characters, and with an empty
    // path the text ends in " > ", 3 more.
    if (names == QStringLiteral("<all>"))
        names = SetupCommand::command(ESPreset::essentials, {}, {}, {}).mid(14).chopped(3);
    EXPECT_EQ(
        view.command(), QStringLiteral("sudo eslogger ") + names + QStringLiteral(" > ") + kDefaultOutput);
    EXPECT_EQ(find<CodeBox>(view, QStringLiteral("setup.command"))->text(), view.command());
}

INSTANTIATE_TEST_SUITE_P(Machines, SetupViewReadiness, ::testing::ValuesIn(kReadiness),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupViewTest, ShowsOnlyTheSpinnerUntilTheFirstCheckAndTheNewestCheckWins)
{
    // The first eslogger answers only once the test allows it, after a newer check has finished.
    const QString gate = tempPath(QStringLiteral("gate"));
    ESSystemStatus::Tools slow = tools(0);
    // Polls every 0.05 s until the gate file exists, then reports two events, which must not reach
    // the screen.
    slow.eslogger = script(QStringLiteral("slow-eslogger"),
        ("while [ ! -e '" + gate.toUtf8() + "' ]; do sleep 0.05; done\nprintf 'exec\\nfork\\n'\n"));
    SetupView view(services(), slow);
    QSignalSpy spy(&view, &SetupView::checkFinished);
    show(view);

    auto* pages = find<QStackedWidget>(view, QStringLiteral("setup.status.pages"));
    // Page 0 holds the spinner, page 1 the rows.
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_TRUE(find<Spinner>(view, QStringLiteral("setup.status.spinner"))->isVisible());
    EXPECT_FALSE(row(view, "setup.check.eslogger")->isVisible());
    EXPECT_EQ(view.command(),
        SetupCommand::command(ESPreset::essentials, {}, {}, kDefaultOutput)); // every name of the preset

    // The slow script is still waiting at its gate, so this second check overtakes it.
    view.setTools(tools(EPERM)); // no eslogger at all
    view.recheck();
    ASSERT_TRUE(finished(spy, 1));
    // The signal's first argument is true when the result was taken, false when it was dropped.
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(row(view, "setup.check.eslogger")->text(),
        QStringLiteral("eslogger not found (needs macOS 13 or later)"));

    // Opening for writing creates the empty file, which lets the slow script go on.
    QFile(gate).open(QIODevice::WriteOnly);
    ASSERT_TRUE(finished(spy, 2));
    EXPECT_EQ(spy.at(1).at(0).toBool(), false); // the older check, dropped
    EXPECT_EQ(row(view, "setup.check.eslogger")->text(),
        QStringLiteral("eslogger not found (needs macOS 13 or later)"));
    // The late result would have put exec and fork here.
    EXPECT_TRUE(view.status()->supportedEvents.isEmpty());
    EXPECT_TRUE(find<QPushButton>(view, QStringLiteral("setup.recheck"))->isEnabled());
}

TEST_F(SetupViewTest, ReCheckKeepsTheOldRowsWhileItRuns)
{
    // The first check fills the rows with the not-found result, which gives the re-check something
    // old to keep.
    SetupView view(services(), tools(0));
    QSignalSpy spy(&view, &SetupView::checkFinished);
    show(view);
    ASSERT_TRUE(finished(spy, 1));
    const QString gate = tempPath(QStringLiteral("gate"));
    ESSystemStatus::Tools slow = tools(0);
    slow.eslogger = script(QStringLiteral("slow-eslogger"),
        ("while [ ! -e '" + gate.toUtf8() + "' ]; do sleep 0.05; done\nprintf 'exec\\n'\n"));
    view.setTools(slow);
    auto* button = find<QPushButton>(view, QStringLiteral("setup.recheck"));
    button->click();
    // The gate is still closed, so anything the click changed at once would show now: a spinner
    // page, a disabled button or emptied rows.
    QApplication::processEvents();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(find<QStackedWidget>(view, QStringLiteral("setup.status.pages"))->currentIndex(), 1);
    EXPECT_EQ(row(view, "setup.check.eslogger")->text(),
        QStringLiteral("eslogger not found (needs macOS 13 or later)"));
    QFile(gate).open(QIODevice::WriteOnly);
    ASSERT_TRUE(finished(spy, 2));
    EXPECT_EQ(
        row(view, "setup.check.eslogger")->text(), QStringLiteral("eslogger found at ") + slow.eslogger);
    // The blank after the digit keeps a count such as 10 from passing.
    EXPECT_EQ(row(view, "setup.check.types")->text().left(2), QStringLiteral("1 "));
}

// ---- The terminal command and the buttons ----

TEST_F(SetupViewTest, TheFieldsAndThePresetBuildTheCommandThatCopyPutsOnTheClipboard)
{
    // With no eslogger found the command is not filtered, so the expected commands below can be
    // built with an empty supported list.
    SetupView view(services(), tools(0));
    QSignalSpy spy(&view, &SetupView::checkFinished);
    show(view);
    ASSERT_TRUE(finished(spy, 1));
    auto* picker = find<QComboBox>(view, QStringLiteral("setup.preset"));
    ASSERT_EQ(picker->count(), static_cast<int>(kAllPresets.size()));
    // One text per entry of kAllPresets, in the same order, since the loop below uses one index
    // for both; a new preset needs its text here.
    const char* const descriptions[] = {
        "Everything the detection rules use: process lifecycle, file changes that matter, logins, privilege, "
        "accounts, persistence and privacy changes. Moderate volume.",
        "Only process lifecycle and cross-process access. Low volume; ideal for building process trees.",
        "Process lifecycle plus every file modification including writes and closes. High volume on busy "
        "Macs.",
        "Logins, screen sharing, SSH, sudo/su, authorization, account and privacy changes.",
        "Essentials plus opens, writes, memory maps and IPC. Very high volume \u2014 use for short captures.",
    };
    auto* output = find<QLineEdit>(view, QStringLiteral("setup.output"));
    auto* select = find<QLineEdit>(view, QStringLiteral("setup.select"));
    EXPECT_EQ(output->text(), kDefaultOutput);
    EXPECT_EQ(output->placeholderText(), QStringLiteral("Output file"));
    EXPECT_EQ(select->placeholderText(), QStringLiteral("--select path prefix (optional)"));
    // Blanks in the path bring quoting into play: the command has to end in > ~/'My Captures/run
    // 1.json'.
    output->setText(QStringLiteral("~/My Captures/run 1.json"));
    select->setText(QStringLiteral("/bin/zsh"));
    for (std::size_t i = 0; i < kAllPresets.size(); ++i) {
        picker->setCurrentIndex(static_cast<int>(i));
        const std::string_view title = rawValue(kAllPresets[i]);
        EXPECT_EQ(picker->currentText().toStdString(), title);
        EXPECT_EQ(find<QLabel>(view, QStringLiteral("setup.presetDescription"))->text(),
            QString::fromUtf8(descriptions[i]));
        // The builder's exact text is covered by its own tests, so here it serves as the reference
        // for whether the view passes on its fields.
        const QString want = SetupCommand::command(
            kAllPresets[i], {}, QStringLiteral("/bin/zsh"), QStringLiteral("~/My Captures/run 1.json"));
        EXPECT_EQ(view.command(), want);
        EXPECT_EQ(find<CodeBox>(view, QStringLiteral("setup.command"))->text(), want);
    }
    // Known contents first, so text left by an earlier copy cannot make the check pass.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    find<QPushButton>(view, QStringLiteral("setup.copy"))->click();
    EXPECT_EQ(
        QGuiApplication::clipboard()->text(), find<CodeBox>(view, QStringLiteral("setup.command"))->text());
}

TEST_F(SetupViewTest, TheAccessButtonsOpenTheSettingsPaneAndRevealThisProgram)
{
    SetupView view(services(), tools(0));
    std::vector<QUrl> opened;
    std::vector<QString> revealed;
    // Both actions are replaced by recorders, so the clicks leave the desktop alone and can be
    // compared afterwards.
    view.openURL = [&](const QUrl& url) { opened.push_back(url); };
    view.reveal = [&](const QString& path) { revealed.push_back(path); };
    show(view);
    find<QPushButton>(view, QStringLiteral("setup.openSettings"))->click();
    auto* reveal = find<QPushButton>(view, QStringLiteral("setup.reveal"));
    EXPECT_EQ(reveal->toolTip(),
        QStringLiteral("Drag the app into the Full Disk Access list, or use the + button there"));
    reveal->click();
    // Whole lists are compared, so a second call from one click would fail too.
    EXPECT_EQ(opened,
        std::vector<QUrl>{QUrl(
            QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"))});
    // The running executable is revealed, here the test program, not the appPath given in the
    // tools.
    EXPECT_EQ(revealed, std::vector<QString>{QCoreApplication::applicationFilePath()});
}

TEST_F(SetupViewTest, TheBulletsAreTheFixedNotesWithCodeInCodeStyle)
{
    SetupView view(services(), tools(0));
    show(view);
    const QList<QWidget*> live = view.findChildren<QWidget*>(QStringLiteral("setup.live.bullet"));
    const QList<QWidget*> notes = view.findChildren<QWidget*>(QStringLiteral("setup.notes.bullet"));
    EXPECT_EQ(live.size(), 4);
    // Asserted, unlike the first count, because fixed positions in this list are read below.
    ASSERT_EQ(notes.size(), 6);
    auto* nettop = notes[3]->findChild<QLabel*>(QStringLiteral("text"));
    EXPECT_EQ(nettop->textFormat(), Qt::MarkdownText);
    // text() returns the Markdown source, so the backticks that mark the code span are still
    // there.
    EXPECT_TRUE(nettop->text().contains(QStringLiteral("`nettop`")));
    EXPECT_TRUE(notes[5]
                    ->findChild<QLabel*>(QStringLiteral("text"))
                    ->text()
                    .startsWith(QStringLiteral("--select limits")));
}

TEST_F(SetupViewTest, EachBulletStandsOnItsTextsFirstBaseline)
{
    SetupView view(services(), tools(0));
    show(view);
    QApplication::processEvents();
    QList<QWidget*> rows = view.findChildren<QWidget*>(QStringLiteral("setup.live.bullet"));
    rows += view.findChildren<QWidget*>(QStringLiteral("setup.notes.bullet"));
    // 4 live bullets and 6 notes; with an empty list the loop would check nothing and pass.
    ASSERT_EQ(rows.size(), 10);
    for (QWidget* row : rows) {
        auto* mark = row->findChild<QLabel*>(QStringLiteral("bullet"));
        auto* text = row->findChild<QLabel*>(QStringLiteral("text"));
        ASSERT_NE(mark, nullptr);
        ASSERT_NE(text, nullptr);
        // The mark's baseline is its top plus its upper margin plus the font's ascent. Both y()
        // values are relative to the labels' parent, so they compare only while the two share one.
        const double markBaseline
            = mark->y() + mark->contentsMargins().top() + QFontMetricsF(mark->font()).ascent();
        // The note with a code span on its first line included: its
        // monospaced face sets that line's baseline.
        EXPECT_NEAR(markBaseline, text->y() + SetupView::firstBaseline(*text), 1.0)
            << text->text().toStdString();
    }
}

TEST_F(SetupViewTest, TabReachesThePresetTheFieldsAndTheButtons)
{
    SetupView view(services(), tools(0));
    QSignalSpy spy(&view, &SetupView::checkFinished);
    show(view);
    ASSERT_TRUE(finished(spy, 1));
    auto* picker = find<QComboBox>(view, QStringLiteral("setup.preset"));
    picker->setFocus();
    QApplication::processEvents();
    const QStringList wanted{
        QStringLiteral("setup.output"), QStringLiteral("setup.select"), QStringLiteral("setup.copy")};
    QStringList reached;
    // Other widgets may take the focus in between, so up to 8 Tabs are allowed and unlisted names
    // are skipped; the final comparison still demands the order.
    for (int step = 0; step < 8 && reached.size() < wanted.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString name
            = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        if (wanted.contains(name))
            reached.append(name);
    }
    EXPECT_EQ(reached, wanted);
    // These three are checked by focus policy alone, as the walk ends at the copy button.
    for (const char* name : {"setup.recheck", "setup.openSettings", "setup.reveal"})
        EXPECT_TRUE(find<QPushButton>(view, QString::fromLatin1(name))->focusPolicy() & Qt::TabFocus) << name;
}

class SetupViewLayout : public SetupViewTest, public ::testing::WithParamInterface<QSize> { };

TEST_P(SetupViewLayout, NothingIsClippedOrOverlapsInTheWindow)
{
    // Made before the window, so it is destroyed after it.
    FakeDialogs dialogs;
    loadSample();
    store().setScreen(Screen::setup);
    MainWindow window(services(), dialogs);
    show(window, GetParam());
    auto* view = qobject_cast<SetupView*>(window.currentScreen());
    ASSERT_NE(view, nullptr);
    // Until the status arrives the rows are hidden behind the spinner, and their layout would go
    // unchecked.
    ASSERT_TRUE(waitUntil([view] { return view->status().has_value(); }));
    QApplication::processEvents();
    EXPECT_THAT(LayoutChecks::all(&window), ::testing::IsEmpty());
}

// Named by width, so two sizes of equal width would clash.
INSTANTIATE_TEST_SUITE_P(Sizes, SetupViewLayout, ::testing::Values(QSize(1440, 900), QSize(1100, 720)),
    [](const auto& info) { return std::to_string(info.param.width()); });

// The screen in the window, light and dark, checks done, to $QUESSABRIN_GRAB_DIR.
TEST_F(SetupViewTest, GrabsForReview)
{
    const QString folder = reviewGrabFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "QUESSABRIN_GRAB_DIR is not set";
    loadSample();
    FakeDialogs dialogs;
    forEachReviewPalette([&](const QString& name) {
        store().setScreen(Screen::setup);
        MainWindow window(services(), dialogs);
        show(window);
        auto* view = qobject_cast<SetupView*>(window.currentScreen());
        // A failed assertion in here leaves the lambda, not the whole test.
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(waitUntil([view] { return view->status().has_value(); }));
        QApplication::processEvents();
        EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/setup-") + name + QStringLiteral(".png")));
    });
}

} // namespace
