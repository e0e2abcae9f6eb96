/*
 * Checks how a command line is split into a screen, a sample flag and a list of files, using a
 * table of argument lists. The suite makes one temporary folder of real files, folders and a FIFO,
 * which the cases share as their working folder. Arguments and expected names go through the same
 * byte conversion, so names that are not UTF-8 can be compared too.
 */
#include "Services/LaunchArguments.h"
#include "Store/LocalPath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <optional>
#include <string_view>
#include <vector>

namespace {

// `any` tells whether an argument was given, even one that is then dropped: "-x" expects true with
// no screen and no files, and the bare program path expects false.
struct Case {
    std::string_view name;
    std::vector<const char*> arguments; // after the program path
    bool any = true;
    std::optional<Screen> screen;
    bool sample = false;
    std::vector<const char*> files; // names in the working folder, or absolute
};

// The working folder holds: capture.json and other.json (regular files), a
// file named like a screen, a file named "-x", a folder, a FIFO. Whatever a
// file argument names (nothing, a folder, a FIFO, a device) it is kept, for
// the store's open to read or to say why not.
const Case kCases[] = {
    {"programOnly", {}, false, std::nullopt, false, {}},
    {"screenAndFile", {"--screen", "findings", "capture.json"}, true, Screen::findings, false,
        {"capture.json"}},
    {"unknownScreen", {"--screen", "bogus"}, true, std::nullopt, false, {}},
    {"trailingScreen", {"capture.json", "--screen"}, true, std::nullopt, false, {"capture.json"}},
    {"firstScreenCounts", {"--screen", "events", "--screen", "findings"}, true, Screen::events, false, {}},
    {"screenNamedFileNeverOpened", {"findings"}, true, std::nullopt, false, {}},
    {"missingFileIsKept", {"missing.json"}, true, std::nullopt, false, {"missing.json"}},
    {"dashArgumentNeverAFile", {"-x"}, true, std::nullopt, false, {}},
    {"folderIsKept", {"folder"}, true, std::nullopt, false, {"folder"}},
    {"fifoIsKept", {"fifo"}, true, std::nullopt, false, {"fifo"}},
    {"deviceIsKept", {"/dev/null"}, true, std::nullopt, false, {"/dev/null"}},
    {"sampleAlone", {"--sample"}, true, std::nullopt, true, {}},
    {"sampleAndFile", {"--sample", "capture.json"}, true, std::nullopt, true, {"capture.json"}},
    {"filesInArgumentOrder", {"other.json", "folder", "capture.json", "other.json"}, true, std::nullopt,
        false, {"other.json", "folder", "capture.json", "other.json"}},
    {"screenValueNeverAFile", {"--screen", "capture.json", "other.json"}, true, std::nullopt, false,
        {"other.json"}},
    // Bytes that are not UTF-8 stay as LocalPath keeps them.
    {"nonUtf8NameKeepsItsBytes", {"caf\xE9.json"}, true, std::nullopt, false, {"caf\xE9.json"}},
    {"relativeFromWorkingFolder", {"./sub/../capture.json"}, true, std::nullopt, false, {"capture.json"}},
};

class LaunchArgumentsTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(s_dir->isValid());
        const QDir folder(s_dir->path());
        // "findings" and "-x" exist on disk, so the cases that expect no file for them prove that
        // the name decides, not a missing file.
        for (const char* name : {"capture.json", "other.json", "findings", "-x"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("{}\n");
        }
        ASSERT_TRUE(folder.mkdir(QStringLiteral("folder")));
        ASSERT_TRUE(folder.mkdir(QStringLiteral("sub")));
        // A plain open of a FIFO for reading waits for a writer, so a parser that opened its
        // arguments would hang here.
        ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
    }
    static void TearDownTestSuite()
    {
        // Deleting the object removes the folder with its contents.
        delete s_dir;
        s_dir = nullptr;
    }

    static QTemporaryDir* s_dir;
};

QTemporaryDir* LaunchArgumentsTest::s_dir = nullptr;

TEST_P(LaunchArgumentsTest, ParsesScreenSampleAndFiles)
{
    const Case& c = GetParam();
    // The first entry is the program path and must not count as an argument.
    QStringList arguments{QStringLiteral("/usr/bin/quessabrin")};
    for (const char* argument : c.arguments)
        arguments.append(LocalPath::fromBytes(QByteArray(argument)));

    LaunchArguments want;
    want.any = c.any;
    want.screen = c.screen;
    want.sample = c.sample;
    // filePath() joins a relative name to the folder and leaves an absolute one such as /dev/null
    // as it is. It does not tidy the path, so "./sub/../capture.json" passes only if the parser
    // itself reduces it to "capture.json" in that folder.
    for (const char* file : c.files)
        want.files.append(QDir(s_dir->path()).filePath(LocalPath::fromBytes(QByteArray(file))));

    const LaunchArguments got = parseLaunchArguments(arguments, s_dir->path());
    EXPECT_EQ(got.any, want.any);
    EXPECT_EQ(got.screen, want.screen);
    EXPECT_EQ(got.sample, want.sample);
    EXPECT_EQ(got.files, want.files) << got.files.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, LaunchArgumentsTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
