#pragma once

#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

// One table column's text style: font, colour, elision and weight, and a
// tool tip that shows the model's tool-tip text as plain text (capture
// texts may hold markup). No widget per row.
class ColumnDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Look {
        Typography::Style style = Typography::Style::body;
        bool monospaced = false;
        QFont::Weight weight = QFont::Normal;
        std::optional<Palette::Tint> tint; // none: the view's text colour
        Qt::TextElideMode elide = Qt::ElideRight;
        // More than one: the text wraps onto at most this many lines, the
        // last one elided, and the cell asks for the height its wrapped text
        // needs up to that limit (for tables whose rows size to their
        // contents). One: a single elided line.
        int lines = 1;
    };

    explicit ColumnDelegate(Look look, QObject* parent = nullptr);

    // Row-dependent colour (the model's ForegroundRole is not used: models
    // return no colours); none keeps the look's tint.
    std::function<std::optional<QColor>(const QModelIndex&, const QPalette&)> colorOf;
    // Row-dependent weight (a new alert's rule in semibold); none keeps the look's.
    std::function<std::optional<QFont::Weight>(const QModelIndex&)> weightOf;
    // The cell's text from the model's value (models give numbers and
    // times, not their display); none shows the value as Qt would.
    std::function<QString(const QVariant&)> textOf;
    // A symbol before the text, in the text's colour; empty: none.
    std::function<QString(const QModelIndex&)> symbolOf;

    // Where a cut text loses its letters.
    void setElide(Qt::TextElideMode elide) { m_look.elide = elide; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    Look m_look;
};
