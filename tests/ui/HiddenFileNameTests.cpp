// A capture file whose name hides or reorders text (a bidi override or
// isolate, a zero-width character, BEL, ESC, a tag, a line feed) is named
// with that character as its visible escape wherever the program shows a
// file name: the Capture Files table and its tool tip, the loading message,
// the toolbar's subtitle, the store's errors, the export strip and the
// quit's question, the failed-write and changed-on-disk messages and the
// headless report's errors.
#include "ShellHarness.h"

#include "../support/HiddenCharacters.h"
#include "../support/PoolGate.h"

#include "Analysis/CLIAnalysis.h"
#include "ES/UserResolver.h"
#include "Items/CaptureSourcesModel.h"
#include "Items/ItemText.h"
#include "Model/RawJSON.h"
#include "Screens/Dashboard/DashboardContent.h"
#include "Shell/ExportProgress.h"
#include "Store/EventStore.h"
#include "Store/ExportJobs.h"
#include "Support/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

const char kCapture[]
    = R"({"schema_version":1,"version":7,"event_type":9,"time":"2026-09-27T16:44:10Z",)"
      R"("seq_num":1,"global_seq_num":1,"process":{"audit_token":{"pid":100,)"
      R"("pidversion":1,"euid":501,"ruid":501,"auid":501},"executable":{"path":"/bin/zsh"},)"
      R"("ppid":1},"event":{"exec":{"target":{"audit_token":{"pid":101,"pidversion":2},)"
      R"("executable":{"path":"/bin/ls"}},"args":["ls"]}}})"
      "\n";

class HiddenFileNames : public ShellHarness, public ::testing::WithParamInterface<HiddenCharacter> {
protected:
    QString hidden() const { return ItemText::fromUtf8(GetParam().utf8); }
    // "cap" + the character + "nosj.exe", which an override shows as "capexe.json".
    QString spoofed(const QString& prefix) const { return prefix + hidden() + QStringLiteral("nosj.exe"); }

    // Fails unless `text` holds the escape and not the character itself.
    void expectEscaped(const char* place, const QString& text)
    {
        EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().escape)))
            << place << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(hidden())) << place << ": " << text.toStdString();
    }
    void expectEscaped(const char* place, const std::string& text)
    {
        expectEscaped(place, QString::fromStdString(text));
    }
};

TEST_P(HiddenFileNames, ShowAsEscapesWhereverTheFileIsNamed)
{
    const QString capture = writeFile(spoofed(QStringLiteral("cap")), QByteArray(kCapture));
    QStringList loading;
    QObject::connect(&store(), &EventStore::loadingMessageChanged, &store(),
        [this, &loading] { loading.append(store().loadingMessage()); });
    store().open({capture});
    waitIdle();
    ASSERT_EQ(store().sources().size(), 1u);
    ASSERT_FALSE(store().lastError().has_value()) << store().lastError()->toStdString();
    expectEscaped("loading message", loading.filter(QStringLiteral("Decoding")).join(u'\n'));
    expectEscaped("reading message", loading.filter(QStringLiteral("Reading")).join(u'\n'));

    CaptureSourcesModel model;
    model.setSources(store().sources());
    const QModelIndex file = model.index(0, CaptureSourcesModel::Column::file);
    expectEscaped("Capture Files cell", file.data(Qt::DisplayRole).toString());
    expectEscaped("Capture Files tool tip", file.data(Qt::ToolTipRole).toString());
    expectEscaped("toolbar subtitle", DashboardContent::subtitle(store().sources()));

    // A folder of that name cannot be read; an empty file holds no events.
    const QString folder = tempPath(spoofed(QStringLiteral("dir")));
    ASSERT_TRUE(QDir().mkpath(folder));
    store().open({folder});
    waitIdle();
    ASSERT_TRUE(store().lastError().has_value());
    expectEscaped("read error", *store().lastError());
    store().setLastError(std::nullopt);
    store().open({writeFile(spoofed(QStringLiteral("empty")), QByteArray())});
    waitIdle();
    ASSERT_TRUE(store().lastError().has_value());
    expectEscaped("no-events error", *store().lastError());

    // An export to a file of that name, held under way: the strip and the
    // quit's question name it.
    {
        ExportJobs jobs;
        QWidget window;
        auto* strip = new ExportProgress(jobs, &window);
        PoolGate gate;
        jobs.start(store().events(), store().users(), Exporter::Format::csv,
            tempPath(spoofed(QStringLiteral("out"))), nullptr, nullptr);
        expectEscaped("export strip", strip->text());
        QString asked;
        ExportProgress::settleBeforeQuit(jobs, [&](const QString& fileName) {
            asked = fileName;
            QTimer::singleShot(0, [&gate] { gate.release(); });
            return false;
        });
        QApplication::setQuitOnLastWindowClosed(true);
        expectEscaped("quit question", asked);
    }

    const std::string folderPath = QFile::encodeName(folder).toStdString();
    expectEscaped("failed write", AtomicFile::failureMessage(folderPath + "/x.json", EACCES));
    expectEscaped("changed on disk", RawJSON::goneMessage(spoofed(QStringLiteral("cap")).toStdString()));

    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    EXPECT_EQ(CLIAnalysis::run(folderPath, UserResolver::shared(), out, err), 1);
    std::string errors(static_cast<std::size_t>(std::ftell(err)), '\0');
    std::rewind(err);
    errors.resize(std::fread(errors.data(), 1, errors.size(), err));
    std::fclose(out);
    std::fclose(err);
    ASSERT_TRUE(errors.ends_with('\n'));
    errors.pop_back(); // the line's own end
    expectEscaped("headless error", errors);
}

INSTANTIATE_TEST_SUITE_P(Names, HiddenFileNames, ::testing::ValuesIn(hiddenCharactersAnd({kHiddenLineFeed})),
    [](const ::testing::TestParamInfo<HiddenCharacter>& info) { return std::string(info.param.name); });

} // namespace
