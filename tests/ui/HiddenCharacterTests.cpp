// A process whose name hides or reorders text (a bidi override, an isolate,
// a zero-width character, BEL, ESC, a tag, a leading byte-order mark) shows
// and is written with that character as its visible escape in every place
// that names it: the process row as painted, its tool tip, the detail pane's
// title, path and lineage, the event menu, the finding's evidence, the
// findings report and the headless report.
#include "ShellHarness.h"

#include "../support/HiddenCharacters.h"

#include "Analysis/CLIAnalysis.h"
#include "Components/ElidedLabel.h"
#include "Components/EventContextMenu.h"
#include "ES/UserResolver.h"
#include "Export/ExporterFindings.h"
#include "Items/ItemText.h"
#include "Items/ProcessModels.h"
#include "Screens/Findings/FindingDetail.h"
#include "Screens/Processes/ProcessDetail.h"
#include "Screens/Processes/ProcessesView.h"
#include "Store/EventStore.h"
#include "Style/PlainToolTip.h"

#include <QFile>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QTreeView>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Keeps the text a painter draws; draws nothing.
class TextRecorder : public QPaintEngine {
public:
    // AllFeatures tells QPainter that nothing needs emulating, so text arrives at drawTextItem as
    // text and isn't first turned into other shapes.
    TextRecorder()
        : QPaintEngine(QPaintEngine::AllFeatures)
    { }
    // QPainter stays inactive when begin returns false, and no text would be recorded.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override { }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { }
    void drawPath(const QPainterPath&) override { }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { }
    // One string may arrive as several items, for instance where the font changes. They are joined
    // without a separator so that an escape split between two items is still found whole.
    void drawTextItem(const QPointF&, const QTextItem& item) override { text += item.text(); }
    Type type() const override { return QPaintEngine::User; }

    QString text;
};

class RecordingDevice : public QPaintDevice {
public:
    // QPaintDevice declares this method const yet wants a pointer it can draw through, which is
    // why m_engine is mutable.
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QString text() const { return m_engine.text; }

protected:
    // QPainter and the style ask here for size and resolution. The 1200 by 40 pixels are the same
    // as the row rectangle the test paints.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 1200;
        case PdmHeight:
            return 40;
        case PdmWidthMM:
        case PdmHeightMM:
            return 100;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 256;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // This metric is a fixed-point number: the ratio times the scale. A ratio of 1 is
            // therefore the scale itself, and a plain 1 would be read as a ratio close to zero.
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    mutable TextRecorder m_engine;
};

// The shared rows, and a byte-order mark that opens the process's name.
const std::vector<HiddenCharacter> kHiddenCases
    = hiddenCharactersAnd({{"LeadingByteOrderMark", kHiddenByteOrderMark.utf8, kHiddenByteOrderMark.escape}});

// The character as a JSON string escapes it, one UTF-16 unit at a time.
std::string jsonOf(const HiddenCharacter& c)
{
    std::string json;
    for (const QChar unit : ItemText::fromUtf8(c.utf8))
        json += QStringLiteral("\\u%1").arg(unit.unicode(), 4, 16, QLatin1Char('0')).toStdString();
    return json;
}

// A shell (pid 100) that runs /tmp/<hidden>gnp.exe (pid 101) with the same
// name as both arguments: from /tmp, so it is also a finding.
std::string captureOf(const HiddenCharacter& c)
{
    const std::string name = jsonOf(c) + "gnp.exe";
    // The record is one line of JSON ended by a line feed. The raw strings break off inside a
    // quoted value where the name goes, so the name must already be JSON-escaped.
    return R"({"schema_version":1,"version":7,"event_type":9,"time":"2026-09-27T16:44:10.933964729Z",)"
           R"("seq_num":1,"global_seq_num":1,"process":{"audit_token":{"pid":100,"pidversion":1,)"
           R"("euid":501,"ruid":501,"auid":501},"executable":{"path":"/bin/zsh"},"ppid":1,)"
           R"("original_ppid":1,"is_platform_binary":true,"signing_id":"com.apple.zsh"},)"
           R"("event":{"exec":{"target":{"audit_token":{"pid":101,"pidversion":2,"euid":501,"ruid":501,)"
           R"("auid":501},"executable":{"path":"/tmp/)"
        + name + R"("},"ppid":100,"codesigning_flags":0},"args":[")" + name + R"(",")" + name + "\"]}}}\n";
}

class HiddenCharacters : public ShellHarness, public ::testing::WithParamInterface<HiddenCharacter> {
protected:
    void SetUp() override
    {
        ShellHarness::SetUp();
        m_capture = tempPath(QStringLiteral("hidden.json"));
        QFile file(m_capture);
        const std::string json = captureOf(GetParam());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A short write would leave broken JSON, so the count is checked against the full size.
        ASSERT_EQ(
            file.write(json.data(), static_cast<qint64>(json.size())), static_cast<qint64>(json.size()));
        // Closing flushes QFile's buffer, so the store reads the complete record.
        file.close();
        store().open({m_capture});
        waitIdle();
        // A fatal failure in SetUp keeps the test body from running, so the body can take the
        // first event without checking again.
        ASSERT_FALSE(store().events()->events.empty());
    }

    // Fails unless `text` holds the escape and not the character itself.
    void expectEscaped(const QString& place, const QString& text)
    {
        // QString::fromUtf8 would turn a lone byte-order mark into an empty string, which every
        // text contains, and the second check below would then fail for any text.
        const QString hidden = ItemText::fromUtf8(GetParam().utf8);
        EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().escape)))
            << place.toStdString() << ": " << text.toStdString();
        // The first check alone would pass a text that holds both the escape and the raw
        // character.
        EXPECT_FALSE(text.contains(hidden)) << place.toStdString() << ": " << text.toStdString();
    }
    void expectEscaped(const QString& place, const std::string& text)
    {
        expectEscaped(place, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        // The bytes are searched as well, because QString::fromUtf8 drops a byte-order mark at the
        // very start of the text and the check on the converted string would miss it there.
        EXPECT_EQ(text.find(GetParam().utf8), std::string::npos) << place.toStdString() << ": " << text;
    }

    // Kept for the end of the test, where the headless run reads the same file again.
    QString m_capture;
};

TEST_P(HiddenCharacters, ShowAsEscapesWhereverTheProcessIsNamed)
{
    ProcessesView view(services());
    show(view);
    // The tree is looked at once the view has finished updating; before that the node may have no
    // index.
    ASSERT_TRUE(waitUntil([&] { return !view.isUpdating(); }));
    // Pid 101 is the exec's target, the process that carries the hidden character; pid 100 is the
    // plain shell.
    const ProcessNode* node = nullptr;
    for (const ProcessNode& n : store().processes())
        if (n.key.pid == 101)
            node = &n;
    ASSERT_NE(node, nullptr);
    const QModelIndex index = view.treeModel().indexOf(node->id);
    ASSERT_TRUE(index.isValid());

    expectEscaped(QStringLiteral("tree name"), index.data().toString());
    expectEscaped(QStringLiteral("tree tool tip"), plainToolTip(index.data(Qt::ToolTipRole).toString()));

    auto* tree = view.findChild<QTreeView*>(QStringLiteral("processes.tree"));
    ASSERT_NE(tree, nullptr);
    RecordingDevice device;
    {
        // The block ends the painter before the recorded text is read. A painter must also not
        // outlive its device.
        QPainter painter(&device);
        QStyleOptionViewItem option;
        option.initFrom(tree);
        option.rect = QRect(0, 0, 1200, 40);
        option.font = tree->font();
        // The delegate is called directly, so the result doesn't depend on which rows are scrolled
        // into view.
        tree->itemDelegate()->paint(&painter, option, index);
    }
    expectEscaped(QStringLiteral("painted row"), device.text());

    // The labels read below describe the selected process, so the selection has to come first.
    view.selectNode(node->id);
    auto* detail = view.findChild<ProcessDetail*>(QStringLiteral("process.detail"));
    ASSERT_NE(detail, nullptr);
    auto* title = detail->findChild<ElidedLabel*>(QStringLiteral("process.name"));
    ASSERT_NE(title, nullptr);
    expectEscaped(QStringLiteral("detail title"), title->fullText());
    expectEscaped(QStringLiteral("detail title shown"), title->text());
    auto* path = detail->findChild<QLabel*>(QStringLiteral("process.path"));
    ASSERT_NE(path, nullptr);
    expectEscaped(QStringLiteral("detail path"), path->text());
    // The names are joined and checked once: the escape must be in at least one of them, while the
    // raw character may be in none. The menu labels and the evidence below are checked the same
    // way.
    QString lineage;
    for (QPushButton* button : detail->findChildren<QPushButton*>(QStringLiteral("process.lineage")))
        lineage += button->findChild<QLabel*>(QStringLiteral("name"))->text() + u'\n';
    expectEscaped(QStringLiteral("lineage"), lineage);

    const ESEvent* exec = store().events()->events.front();
    QString labels;
    for (const EventContextMenu::Item& item : EventContextMenu::items(*exec, store(), store().users()))
        labels += item.label + u'\n';
    expectEscaped(QStringLiteral("event menu"), labels);

    // Guards the call to front() on the next line.
    ASSERT_FALSE(store().findings().empty());
    FindingDetail finding(store(), store().findings().front());
    QString evidence;
    for (QWidget* row : finding.findChildren<QWidget*>(QStringLiteral("finding.evidence")))
        for (const char* part : {"title", "detail"})
            evidence += row->findChild<QLabel*>(QString::fromLatin1(part))->text() + u'\n';
    expectEscaped(QStringLiteral("finding evidence"), evidence);

    // No optional part is filled in, and the time formatter returns a fixed "T", so the report
    // doesn't vary with time zone or locale.
    const Exporter::ReportContext context{store().sources(), std::nullopt, std::nullopt, {}};
    expectEscaped(QStringLiteral("findings report"),
        Exporter::findingsReport(store().findings(), context, [](TimePoint) { return std::string("T"); }));

    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    // The exit status is 0 although the capture produces a finding.
    EXPECT_EQ(CLIAnalysis::run(m_capture.toStdString(), UserResolver::shared(), out, err), 0);
    // The position after the run is the number of bytes written, so it must be taken before rewind
    // sets it back to 0.
    std::string headless(static_cast<std::size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    // The string is cut to the count fread returns, so a short read leaves no zero bytes at the
    // end.
    headless.resize(std::fread(headless.data(), 1, headless.size(), out));
    std::fclose(out);
    std::fclose(err);
    expectEscaped(QStringLiteral("headless report"), headless);
}

// GoogleTest appends this name to the test's name, as in ".../LeadingByteOrderMark", so names must
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Names, HiddenCharacters, ::testing::ValuesIn(kHiddenCases),
    [](const ::testing::TestParamInfo<HiddenCharacter>& info) { return std::string(info.param.name); });

} // namespace
