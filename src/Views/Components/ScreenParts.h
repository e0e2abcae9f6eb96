#pragma once

#include "Model/RowOrder.h"
#include "Style/Typography.h"

#include <QFrame>
#include <QString>

#include <string>

class QHeaderView;
class QLabel;
class QTableView;
class QPushButton;

// Small pieces that screens and components build from: labels of capture
// text, header sorting, table set-up, dividers and links.
namespace ScreenParts {

// A plain-text label (capture text never becomes markup) that does not wrap.
QLabel* plainText(const QString& text, QWidget* parent);

// A word-wrapped plain-text label in `style` (capture text never becomes markup).
QLabel* plainLabel(const QString& text, Typography::Style style, QWidget* parent);

// Selectable by mouse and keyboard.
void makeSelectable(QLabel* label);

// At most `lines` lines tall; the rest is cut.
void limitLines(QLabel* label, int lines);

// Clears the clipboard, then puts exactly one plain string on it.
void copyPlainText(const QString& text);

// A window-modal warning on `parent` with `text` as plain text (it may hold
// capture text), opened without waiting; it deletes itself when closed.
void showError(QWidget* parent, const QString& text);

// A click on `column`'s header: a sortable column becomes the first key (the
// same column again flips its direction) and true is returned; on any other
// the indicator, which the click moved, goes back to the first key.
bool sortByHeaderClick(QHeaderView& header, SortOrder& order, int column, bool sortable);

// The "ATT&CK" row of a detail pane, laid out like a key-value row: the key,
// then the technique id linking to its public page, or as plain selectable
// text when the id cannot form an address. The row is named `prefix` +
// "technique", its value `prefix` + "techniqueLink".
QWidget* techniqueRow(const std::string& technique, const QString& prefix, QWidget* parent);

// A flat button drawn as a link in `style`, pointing hand cursor.
QPushButton* linkButton(const QString& text, Typography::Style style, QWidget* parent);

// Keeps `cover` (a child of `covered`, such as an empty state over a
// table's viewport) exactly the size of `covered`.
void coverWith(QWidget* covered, QWidget* cover);

// A one-pixel horizontal line between the parts of a screen, in the
// palette's divider colour.
QFrame* divider(QWidget* parent);

// A read-only table of whole rows, one selected at a time, with its own
// context menu and one row height for every row, so the view never measures rows.
void setUpRowTable(QTableView& table);

} // namespace ScreenParts
