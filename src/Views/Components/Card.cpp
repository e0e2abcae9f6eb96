/*
 * Paints a rounded panel with an optional title row and stacks child widgets below it. The header
 * is painted rather than laid out, so updateMargins() reserves its space through the layout's top
 * margin. That margin and paintEvent() must work from the same headline font, or title and content
 * would overlap.
 */
#include "Components/Card.h"

#include "Components/SymbolGlyph.h"
#include "Style/ElidedText.h"
#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

void paintCardBackground(QPainter& painter, const QRect& rect, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Palette::cardBackground(palette));
    painter.setPen(QPen(Palette::separator(palette), 1));
    // Stroked inside the edge: the half-pixel inset keeps the 1 px line whole.
    painter.drawRoundedRect(
        QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), Card::kCornerRadius, Card::kCornerRadius);
    painter.restore();
}

Card::Card(const QString& title, const QString& symbol, QWidget* parent)
    : QFrame(parent)
    , m_title(title)
    , m_symbol(symbol)
    , m_layout(new QVBoxLayout(this))
{
    // The layout was created on this card, so it belongs to the card and places its children.
    m_layout->setSpacing(kSpacing);
    m_layout->setAlignment(Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(title);
    updateMargins();
}

void Card::addWidget(QWidget* widget)
{
    m_layout->addWidget(widget);
}

int Card::headerHeight() const
{
    // Without a title there is no header at all, even if a symbol was given; paintEvent() returns
    // early on the same test.
    if (m_title.isEmpty())
        return 0;
    return QFontMetrics(Typography::font(Typography::Style::headline, font())).height();
}

void Card::updateMargins()
{
    const int header = headerHeight();
    // With a headline 18 px high the content starts at kPadding + 18 + kSpacing; without a title
    // it starts at kPadding.
    m_layout->setContentsMargins(
        kPadding, kPadding + (header > 0 ? header + kSpacing : 0), kPadding, kPadding);
}

void Card::changeEvent(QEvent* event)
{
    // The header height follows the font, so a margin from the old font could let the content run
    // into a taller title.
    if (event->type() == QEvent::FontChange)
        updateMargins();
    QFrame::changeEvent(event);
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCardBackground(painter, rect(), palette());
    if (m_title.isEmpty())
        return;
    const QFont headline = Typography::font(Typography::Style::headline, font());
    const QFontMetrics metrics(headline);
    int x = kPadding;
    if (!m_symbol.isEmpty()) {
        const int side = metrics.height();
        paintSymbol(painter, QRectF(x, kPadding, side, side).adjusted(1, 1, -1, -1), m_symbol.toStdString(),
            Palette::secondary(palette()));
        x += side + 6;
    }
    painter.setFont(headline);
    painter.setPen(Palette::text(palette()));
    // What is left up to the right padding once the symbol, if there is one, and its 6 px gap are
    // taken off.
    const int width = this->width() - kPadding - x;
    painter.drawText(QRect(x, kPadding, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        ElidedText::elided(metrics, m_title, Qt::ElideRight, width));
}
