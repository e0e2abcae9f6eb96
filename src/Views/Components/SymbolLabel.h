#pragma once

#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QString>
#include <QWidget>

class QLabel;

// A symbol beside a plain-text label, the symbol on the text's first line:
// the shape of a status line ("Clean", a readiness check, a note). The symbol
// takes `symbolTint`; the text takes `textTint` (none: the view's text
// colour), both resolved again when the palette changes. The text wraps.
class SymbolLabel : public QWidget {
    Q_OBJECT

public:
    struct Look {
        Typography::Style style = Typography::Style::body;
        Palette::Tint symbolTint = Palette::Tint::secondary();
        std::optional<Palette::Tint> textTint;
        bool selectable = false;
    };

    SymbolLabel(QString symbol, const QString& text, Look look, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    const Palette::Tint& symbolTint() const { return m_look.symbolTint; }
    QString text() const;
    QLabel* textLabel() const { return m_text; }

    // The symbol and its tint, or the text, replaced (a readiness row updates in place).
    void setSymbol(const QString& symbol, Palette::Tint tint);
    void setText(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();

    QString m_symbol;
    Look m_look;
    QLabel* m_icon;
    QLabel* m_text;
};
