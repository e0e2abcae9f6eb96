/*
 * Checks the eslogger command line that SetupCommand::command builds, both as text and by running
 * it. A table supplies the preset, the typed fields and the expected tail; one parameterised test
 * compares the exact string, then passes it to /bin/sh in a temporary home folder. Shell functions
 * take the place of sudo and eslogger, so the redirected file holds the arguments as the shell
 * split them. Listing the folder afterwards shows whether a typed path ran as code or wrote
 * another file there.
 */
#include "Screens/Setup/SetupCommand.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <string>

namespace {

QStringList presetNames(ESPreset preset)
{
    QStringList names;
    for (std::string_view name : presetEvents(preset))
        names.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    return names;
}

struct CommandCase {
    const char* name;
    ESPreset preset;
    // Event names to narrow the preset to. Empty means no filter, so the whole preset is expected;
    // a list that shares nothing with the preset leaves no names, hence the two blanks in
    // NoSharedName's tail.
    QStringList supported;
    const char* prefix;
    const char* path;
    // The command's text after "sudo eslogger": "<names>" stands for the preset's names joined with blanks.
    const char* tail;
    // Where the output must land, under the home folder; null: the case is not run by the shell.
    const char* lands;
    QStringList folders; // made under the home folder before the run
};

// Inside single quotes the shell expands nothing, so an apostrophe has to close the quotes, stand
// escaped and reopen them: it's.json becomes 'it'\''s.json'. A leading ~/ stays outside the
// quotes, since a quoted tilde would not become the home folder.
const CommandCase kCommands[] = {
    {"Default", ESPreset::essentials, {}, "", "~/Desktop/es-capture.json",
        " <names> > ~/Desktop/es-capture.json", "Desktop/es-capture.json", {QStringLiteral("Desktop")}},
    {"PrefixWithAnApostrophe", ESPreset::processes, {}, "/Users/o'brien/bin", "out.json",
        " --select '/Users/o'\\''brien/bin' <names> > out.json", "out.json", {}},
    {"BlankPrefixCounts", ESPreset::processes, {}, "  ", "out.json", " --select '  ' <names> > out.json",
        "out.json", {}},
    {"NoSharedName", ESPreset::essentials, {QStringLiteral("no_such_event")}, "", "out.json", "  > out.json",
        "out.json", {}},
    {"EmptyPath", ESPreset::processes, {}, "", "", " <names> > ", nullptr, {}},
    {"SupportedKeepPresetOrder", ESPreset::essentials, {QStringLiteral("exit"), QStringLiteral("exec")}, "",
        "out.json", " exec exit > out.json", "out.json", {}},
    {"PathWithASpace", ESPreset::processes, {}, "", "My Captures/x.json", " <names> > 'My Captures/x.json'",
        "My Captures/x.json", {QStringLiteral("My Captures")}},
    {"PathWithAnApostrophe", ESPreset::processes, {}, "", "it's.json", " <names> > 'it'\\''s.json'",
        "it's.json", {}},
    {"CommandSubstitution", ESPreset::processes, {}, "", "$(touch x).json", " <names> > '$(touch x).json'",
        "$(touch x).json", {}},
    {"Semicolon", ESPreset::processes, {}, "", "a.json; touch y", " <names> > 'a.json; touch y'",
        "a.json; touch y", {}},
    {"Backquote", ESPreset::processes, {}, "", "`touch z`.json", " <names> > '`touch z`.json'",
        "`touch z`.json", {}},
    {"HomeWithASpace", ESPreset::processes, {}, "", "~/My Captures/x.json",
        " <names> > ~/'My Captures/x.json'", "My Captures/x.json", {QStringLiteral("My Captures")}},
    // zsh expands a leading "=word" into a command's path: never left bare.
    {"LeadingEquals", ESPreset::processes, {}, "", "=ls", " <names> > '=ls'", "=ls", {}},
    {"PlainCharacters", ESPreset::processes, {}, "", "/tmp/a_b.c+d,e:f@g-h",
        " <names> > /tmp/a_b.c+d,e:f@g-h", nullptr, {}},
};

class SetupCommandTest : public UiTest, public ::testing::WithParamInterface<CommandCase> { };

TEST_P(SetupCommandTest, IsTheExactTextAndTheShellWritesOnlyTheTypedFile)
{
    const CommandCase& c = GetParam();
    const QString prefix = QString::fromUtf8(c.prefix);
    const QString path = QString::fromUtf8(c.path);
    const QString command = SetupCommand::command(c.preset, c.supported, prefix, path);
    QString tail = QString::fromUtf8(c.tail);
    tail.replace(QStringLiteral("<names>"), presetNames(c.preset).join(QLatin1Char(' ')));
    EXPECT_EQ(command.toStdString(), (QStringLiteral("sudo eslogger") + tail).toStdString());
    // EmptyPath has no target after its ">", and PlainCharacters names a file outside the
    // temporary home, so both stop at the text comparison.
    if (!c.lands)
        return;

    // sudo and eslogger as shell functions: eslogger prints each argument on its own line.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const QString& folder : c.folders)
        ASSERT_TRUE(QDir(home.path()).mkpath(folder));
    // Quoting "$@" hands the arguments on unsplit: a prefix of two blanks reaches the file as one
    // line of two blanks.
    const QString script = QStringLiteral("sudo() { \"$@\"; }\n"
                                          "eslogger() { for a in \"$@\"; do printf '%s\\n' \"$a\"; done; }\n")
        + command + QLatin1Char('\n');
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With HOME and the working folder both set to the temporary folder, ~/ paths and relative
    // paths land in it.
    environment.insert(QStringLiteral("HOME"), home.path());
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(home.path());
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

    QFile output(home.filePath(QString::fromUtf8(c.lands)));
    ASSERT_TRUE(output.open(QIODevice::ReadOnly)) << c.lands;
    QStringList want;
    if (!prefix.isEmpty())
        want << QStringLiteral("--select") << prefix;
    // A filtered case expects no names here, which fits NoSharedName; SupportedKeepPresetOrder
    // gets its own list below. Another case whose filter matches something needs its expected
    // names added the same way.
    const QStringList names = c.supported.isEmpty() ? presetNames(c.preset) : QStringList();
    want << names;
    if (c.name == std::string_view("SupportedKeepPresetOrder"))
        want = {QStringLiteral("exec"), QStringLiteral("exit")};
    const QString written = QString::fromUtf8(output.readAll());
    // The last newline would give an empty final part, so empty parts are skipped.
    EXPECT_EQ(written.split(QLatin1Char('\n'), Qt::SkipEmptyParts), want);

    // Nothing else ran: the home folder holds the output and the folders made for it, no more.
    QStringList found;
    QDirIterator files(
        home.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        found.append(QDir(home.path()).relativeFilePath(files.next()));
    found.sort();
    // The listing includes folders, and mkpath makes missing parents, so a case with a nested
    // folder has to list every level of it.
    QStringList expected = c.folders;
    expected.append(QString::fromUtf8(c.lands));
    expected.sort();
    EXPECT_EQ(found, expected);
}

// Googletest puts these names into the test names, so they must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SetupCommandTest, ::testing::ValuesIn(kCommands),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
