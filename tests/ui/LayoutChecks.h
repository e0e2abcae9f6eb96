#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Layout faults found on a shown widget tree, one readable line each, so a
// test prints what is wrong: `EXPECT_THAT(LayoutChecks::clippedText(&w), IsEmpty())`.
// Widgets marked with the property "layoutChecks.overlay" (covers drawn on
// purpose over others) and everything inside them are skipped.
namespace LayoutChecks {

// Visible labels and buttons whose single line of text is wider or taller
// than the room they have, and code boxes without a scroll bar that hide
// lines. Word-wrapped labels and elided texts are left out.
QStringList clippedText(QWidget* root);

// Visible siblings whose rectangles overlap.
QStringList overlappingSiblings(QWidget* root);

// Both.
QStringList all(QWidget* root);

} // namespace LayoutChecks

#include <ostream>

// Readable failure messages for the lists above.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
