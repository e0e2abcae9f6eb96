/*
 * Shows the loading overlay in a real window, once with a short and once with a very long message,
 * and checks that its card stays centred and no text is cut off. Sizes are set first and geometry
 * is read only after the window is exposed.
 */
#include "LayoutChecks.h"
#include "Shell/LoadingOverlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

struct MessageCase {
    std::string_view name;
    QString message;
};

class LoadingOverlayTest : public ::testing::TestWithParam<MessageCase> { };

} // namespace

TEST_P(LoadingOverlayTest, TheCardIsCentredAndHoldsTheWholeMessage)
{
    QWidget window;
    window.resize(1200, 800);
    // Owned by the window, which deletes it.
    auto* overlay = new LoadingOverlay(&window);
    overlay->setGeometry(window.rect());
    overlay->setMessage(GetParam().message);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();

    EXPECT_EQ(overlay->message(), GetParam().message);
    const QRect card = overlay->card()->geometry();
    // QRect::center() rounds to whole pixels, so odd and even sizes can differ by one.
    EXPECT_LE(std::abs(card.center().x() - overlay->rect().center().x()), 1);
    EXPECT_LE(std::abs(card.center().y() - overlay->rect().center().y()), 1);
    const auto* label = overlay->findChild<QLabel*>(QStringLiteral("loading.message"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_LE(label->width(), LoadingOverlay::kMaximumMessageWidth);
    // A wrapped label has to be as tall as its text needs at this width.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_TRUE(overlay->card()->rect().contains(label->geometry()));
    EXPECT_TRUE(LayoutChecks::clippedText(overlay->card()).isEmpty())
        << LayoutChecks::clippedText(overlay->card()).join(QLatin1Char('\n')).toStdString();
}

// The run of 240 letters offers no space to break at, so it tests the maximum width.
INSTANTIATE_TEST_SUITE_P(Messages, LoadingOverlayTest,
    ::testing::Values(MessageCase{"short", QStringLiteral("Generating sample incident\u2026")},
        MessageCase{"long",
            QStringLiteral("Reading ") + QString(240, QLatin1Char('x'))
                + QStringLiteral(" a-capture-with-a-very-long-name.json\u2026")}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });
