/*
 * Lays out a symbol and a wrapping text in one row and derives the symbol's size and the colours
 * from the widget's own font and palette. The constructor, setSymbol and changeEvent end in
 * applyStyle, which redraws the pixmap from the stored m_symbol and m_look. setText bypasses it
 * because the text affects neither size nor colour.
 */
#include "Components/SymbolLabel.h"

#include "Style/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

SymbolLabel::SymbolLabel(QString symbol, const QString& text, Look look, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_look(look)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_icon->setObjectName(QStringLiteral("symbol"));
    m_icon->setAlignment(Qt::AlignCenter);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setText(text);
    if (m_look.selectable)
        m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    applyStyle();
}

QString SymbolLabel::text() const
{
    return m_text->text();
}

void SymbolLabel::setSymbol(const QString& symbol, Palette::Tint tint)
{
    m_symbol = symbol;
    m_look.symbolTint = tint;
    applyStyle();
}

void SymbolLabel::setText(const QString& text)
{
    m_text->setText(text);
}

void SymbolLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyStyle();
}

void SymbolLabel::applyStyle()
{
    const QPalette colors = palette();
    // The style is built on this widget's font, not on m_text's: m_text receives the result, so
    // taking its font as the base would feed one call's output into the next.
    const QFont font = Typography::font(m_look.style, this->font());
    m_text->setFont(font);
    const QFontMetrics metrics(font);
    // The symbol as tall as the text's capitals and descenders, centred on the first line.
    const int side = std::max(12, metrics.ascent() + metrics.descent() / 2);
    // With an ascent of 12 and a descent of 4 the side is 14; small fonts stop at 12. The label is
    // one line spacing high, so under top alignment the centred pixmap stays on the first line
    // when the text wraps.
    m_icon->setFixedSize(side, metrics.lineSpacing());
    const Palette::Tint tint = m_look.symbolTint;
    const QColor symbolColor
        = tint.kind == Palette::Tint::Kind::secondary ? Palette::secondaryText(colors) : tint.resolve(colors);
    m_icon->setPixmap(Symbols::pixmap(m_symbol, side, symbolColor, devicePixelRatioF()));
    if (m_look.textTint) {
        const Palette::Tint text = *m_look.textTint;
        Palette::setTextColor(m_text,
            text.kind == Palette::Tint::Kind::secondary ? Palette::secondaryText(colors)
                                                        : text.resolve(colors));
    }
}
