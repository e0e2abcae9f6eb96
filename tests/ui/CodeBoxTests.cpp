/*
 * Lays out code boxes in a shown pane and checks that each is exactly as tall as the text its
 * editor wrapped, or scrolls once the text passes a line limit. One parameterised test takes text,
 * font, limit and pane width from a table; the expected height comes from the document's own
 * layout, so no pixel figure is tied to a font. A second fixture checks that the context menu is
 * filled by the owner's callback once one is set.
 */
#include "Components/CodeBox.h"
#include "LayoutChecks.h"
#include "Style/Typography.h"
#include "UiTestSupport.h"

#include <gmock/gmock.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QtMath>

#include <memory>

using testing::IsEmpty;

namespace {

// The inspector's raw JSON: the monospaced body font at 10.5 of its 13 points.
QFont rawFont()
{
    QFont font = Typography::monospaced(Typography::Style::body);
    // Scales the style's size instead of fixing it: a body of 13 points gives 10.5, one of 26
    // gives 21. The font must be sized in points, since pointSizeF is -1 for one sized in pixels.
    font.setPointSizeF(font.pointSizeF() * 10.5 / 13.0);
    return font;
}

// Joins without a trailing newline, so lines(12, ...) makes exactly 12 blocks; a newline at the
// end would add an empty 13th and push the at-the-limit case over its limit.
QString lines(int count, const QString& stem)
{
    QStringList out;
    for (int line = 0; line < count; ++line)
        out.append(stem.arg(line));
    return out.join(u'\n');
}

// The alert detail's pane: 370 wide, 16 of padding each side.
constexpr int kAlertPaneWidth = 370;
constexpr int kInspectorWidth = 420;

// An evidence line of the monitor's malware alert: several lines wrap.
const QString kEvidence = QStringLiteral(
    "2026-09-27T17:36:45.836 xp_malware_detected\n"
    "process: /Library/Apple/System/Library/CoreServices/XProtect.app/Contents/MacOS/XProtectRemediatorSoma\n"
    "pid=446 ppid=1 euid=0(root) signer=Apple platform id=com.apple.XProtectFramework.plugins.Soma\n"
    "path: /Users/wrenfold/Library/Application Support/.helper/.updater\n"
    "malware: MACOS.SOMA.AMOS\n"
    "signature version: 5310\n"
    "incident: B7C1D2E3-F4A5-4B6C-8D7E-9F0A1B2C3D4E\n"
    "detected executable: /Users/wrenfold/Library/Application Support/.helper/.updater\n"
    "detail: MACOS.SOMA.AMOS: /Users/wrenfold/Library/Application Support/.helper/.updater");

struct LinesCase {
    const char* name;
    // A function and not a QFont, so that the font is made while the test runs; the table itself
    // is built during static initialisation, before there is an application object.
    QFont (*font)();
    QString text;
    // Counts lines as wrapped on screen, not newlines in the text.
    int maxLines;
    int paneWidth;
};

const LinesCase kLinesCases[] = {
    {"AlertEvidence", [] { return Typography::monospaced(Typography::Style::caption); }, kEvidence,
        CodeBox::kAllLines, kAlertPaneWidth},
    {"AlertSummary", [] { return Typography::monospaced(Typography::Style::callout); },
        QStringLiteral("MACOS.SOMA.AMOS: /Users/wrenfold/Library/Application Support/.helper/.updater"),
        CodeBox::kAllLines, kAlertPaneWidth},
    {"InspectorRawJSON", rawFont, lines(82, QStringLiteral("  \"key%1\": \"a value\",")), 5000,
        kInspectorWidth},
    {"InspectorCommandLineAtItsLimit", [] { return Typography::monospaced(Typography::Style::callout); },
        lines(12, QStringLiteral("--argument-%1")), 12, kInspectorWidth},
    {"InspectorCommandLineThatScrolls", [] { return Typography::monospaced(Typography::Style::callout); },
        lines(40, QStringLiteral("--argument-%1 with a value that wraps in a narrow pane")), 12,
        kInspectorWidth},
    {"TabsAndOtherScripts", [] { return Typography::monospaced(Typography::Style::caption); },
        QStringLiteral("name:\t/Users/wrenfold/Documents/請求書のファイル名がとても長い場合.pdf\n"
                       "\tπερίληψη και λεπτομέρειες της διαδικασίας που έτρεξε"),
        CodeBox::kAllLines, kAlertPaneWidth},
    {"Empty", [] { return Typography::monospaced(Typography::Style::callout); }, QString(),
        CodeBox::kAllLines, kAlertPaneWidth},
};

// Has to stay in the namespace of LinesCase: googletest finds it by argument-dependent lookup and
// would otherwise print the case as raw bytes.
void PrintTo(const LinesCase& c, std::ostream* out)
{
    *out << c.name;
}

class CodeBoxLines : public UiTest, public testing::WithParamInterface<LinesCase> { };

// The heights of the lines the editor's document laid out.
qreal laidOutHeight(const QPlainTextEdit& editor)
{
    const QTextDocument* document = editor.document();
    qreal height = 0;
    // A wrapped block's rectangle spans all of its visual lines. The sum stays fractional and the
    // caller rounds it up once: three blocks of 14.5 make 43.5, so 44.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        height += document->documentLayout()->blockBoundingRect(block).height();
    return height;
}

// A box in a pane shows all of its lines when they fit, padded 8 all round,
// as tall as the lines the editor lays out; a longer text shows exactly its
// first maxLines lines and scrolls.
TEST_P(CodeBoxLines, TheBoxShowsTheLinesTheEditorLaysOut)
{
    const LinesCase& c = GetParam();
    QWidget pane;
    auto* layout = new QVBoxLayout(&pane);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* box = new CodeBox(c.text, c.font(), c.maxLines, &pane);
    layout->addWidget(box);
    // Takes up the spare height of the 1400-pixel pane; the box would otherwise be stretched and
    // its height say nothing about its lines.
    layout->addStretch(1);
    pane.resize(c.paneWidth, 1400);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QApplication::processEvents();

    const QPlainTextEdit& editor = *box->editor();
    // Read only after the pane is exposed and pending events have run, because wrapping depends on
    // the final width.
    const int lineCount = editor.document()->lineCount();
    EXPECT_THAT(LayoutChecks::clippedText(&pane), IsEmpty());
    if (lineCount <= c.maxLines) {
        EXPECT_EQ(editor.verticalScrollBar()->maximum(), 0);
        EXPECT_FALSE(editor.verticalScrollBar()->isVisible());
        EXPECT_EQ(box->height(), qCeil(laidOutHeight(editor)) + 2 * CodeBox::kPadding)
            << lineCount << " lines";
        EXPECT_EQ(editor.y(), CodeBox::kPadding);
    } else {
        EXPECT_TRUE(editor.verticalScrollBar()->isVisible());
        // QPlainTextEdit scrolls by lines, not pixels, so the range is the number of hidden lines:
        // 60 laid-out lines with 12 shown give 48.
        EXPECT_EQ(editor.verticalScrollBar()->maximum(), lineCount - c.maxLines);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CodeBoxLines, testing::ValuesIn(kLinesCases),
    [](const testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

class CodeBoxTest : public UiTest { };

QStringList menuTexts(CodeBox& box)
{
    // Made without a parent, so the pointer owns it. Each call builds a new menu and so runs the
    // owner's callback again.
    std::unique_ptr<QMenu> menu(box.makeContextMenu(nullptr));
    QStringList titles;
    for (const QAction* action : menu->actions())
        titles.append(action->text());
    return titles;
}

// A detail pane's summary or command line: the menu is the owner's once it
// fills it, on the box's padding as on its text.
TEST_F(CodeBoxTest, TheOwnerFillsTheMenu)
{
    CodeBox box(QStringLiteral("ls -la"), QFont(), CodeBox::kAllLines);
    EXPECT_EQ(menuTexts(box), QStringList{QStringLiteral("Copy")});
    int fills = 0;
    box.setMenu([&fills](QMenu& menu) {
        ++fills;
        menu.addAction(QStringLiteral("Copy Summary"));
    });
    EXPECT_EQ(menuTexts(box), QStringList{QStringLiteral("Copy Summary")});

    box.resize(300, box.sizeHint().height());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // The point (2, 2) lies in the box's 8 pixels of padding for the first target and over the
    // text area for the second; both must lead to the same menu.
    for (QWidget* target : {static_cast<QWidget*>(&box), box.editor()->viewport()}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), target->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(target, &event);
        auto* menu = box.findChild<QMenu*>();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->actions().size(), 1);
        // Must go before the next turn, or findChild could return this menu again.
        delete menu;
    }
    // One fill from menuTexts after setMenu and one for each of the two events.
    EXPECT_EQ(fills, 3);
}

} // namespace
