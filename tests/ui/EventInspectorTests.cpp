#include "Components/CodeBox.h"
#include "Components/EventInspector.h"
#include "Components/InspectorText.h"
#include "Components/JSONTreeView.h"
#include "Components/KeyValueRow.h"
#include "Components/ProcessCard.h"
#include "ES/ESParser.h"
#include "LayoutChecks.h"
#include "ShellHarness.h"

#include <gmock/gmock.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace {

using testing::IsEmpty;

class EventInspectorTest : public ShellHarness {
protected:
    const ESEvent* findEvent(const std::function<bool(const ESEvent&)>& wanted)
    {
        for (const ESEvent* event : store().events()->events)
            if (wanted(*event))
                return event;
        ADD_FAILURE() << "no such event in the sample";
        return nullptr;
    }

    const ESEvent* unsignedExec()
    {
        return findEvent([](const ESEvent& event) {
            return event.type == "exec" && event.target && event.target->signer() == SignerKind::unsigned_;
        });
    }

    static void showEvent(EventInspector& inspector, const ESEvent& event)
    {
        inspector.setEvent(event);
        inspector.rebuildNow();
        QApplication::processEvents();
    }
};

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x1e, 0x1e, 0x1e);
    const QColor text(0xe8, 0xe8, 0xe8);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(0x26, 0x26, 0x26));
    palette.setColor(QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2c));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x4a, 0xa3, 0xff));
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    return palette;
}

// The inspector for an unsigned exec, a file open and a failed
// authentication of the sample, in a light and a dark palette, written to
// $QUESSABRIN_GRAB_DIR for a person to look at.
TEST_F(EventInspectorTest, GrabsForReview)
{
    const QString folder = qEnvironmentVariable("QUESSABRIN_GRAB_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUESSABRIN_GRAB_DIR is not set";
    loadSample();
    const std::pair<QString, const ESEvent*> events[] = {
        {QStringLiteral("exec"), unsignedExec()},
        {QStringLiteral("open"), findEvent([](const ESEvent& event) { return event.type == "open"; })},
        {QStringLiteral("auth"), findEvent([](const ESEvent& event) {
             return event.success == false && event.category() == ESCategory::auth;
         })},
    };
    const QPalette light = QApplication::palette();
    for (const auto& [paletteName, palette] :
        {std::pair{QStringLiteral("light"), light}, std::pair{QStringLiteral("dark"), darkPalette()}}) {
        QApplication::setPalette(palette);
        for (const auto& [name, event] : events) {
            ASSERT_NE(event, nullptr) << name.toStdString();
            EventInspector inspector(services());
            show(inspector, {EventInspector::kIdealWidth, 1400});
            showEvent(inspector, *event);
            EXPECT_TRUE(inspector.widget()->grab().save(
                folder + QStringLiteral("/inspector-") + name + u'-' + paletteName + QStringLiteral(".png")));
        }
    }
    QApplication::setPalette(light);
}

} // namespace
namespace {
TEST_F(EventInspectorTest, DebugGeometry)
{
    loadSample();
    const ESEvent* event
        = findEvent([](const ESEvent& e) { return e.success == false && e.category() == ESCategory::auth; });
    EventInspector inspector(services());
    show(inspector, {EventInspector::kIdealWidth, 1400});
    showEvent(inspector, *event);
    for (auto* label : inspector.findChildren<QLabel*>(QStringLiteral("value"))) {
        if (!label->wordWrap())
            continue;
        QWidget* row = label->parentWidget();
        printf("%s w=%d h=%d hfw=%d rowh=%d rowhfw=%d card=%s\n", qPrintable(label->text().left(20)),
            label->width(), label->height(), label->heightForWidth(label->width()), row->height(),
            row->heightForWidth(row->width()),
            row->parentWidget()->parentWidget()
                ? row->parentWidget()->parentWidget()->metaObject()->className()
                : "");
    }
    auto* code = inspector.findChild<CodeBox*>(QStringLiteral("inspector.code"));
    printf("code %d %d editor %d vp %d\n", code->width(), code->height(), code->editor()->height(),
        code->editor()->viewport()->width());
}
} // namespace
