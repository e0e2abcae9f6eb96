/*
 * Shows an icon above a title and a wrapped description, centred in the widget. The constructor
 * lays the three labels out between two equal stretches and calls applyStyle() once; changeEvent()
 * calls it again when the palette or font changes, because the icon's pixmap and the title's font
 * are computed from the widget's own and don't follow by themselves.
 */
#include "Components/ContentUnavailable.h"

#include "Style/Palette.h"
#include "Style/Symbols.h"
#include "Style/Typography.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kPlaceholderSymbolSide = 40;
}

ContentUnavailable::ContentUnavailable(QString symbol, QString title, QString description, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_icon(new QLabel(this))
    , m_title(new QLabel(title, this))
    , m_description(new QLabel(description, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addStretch(1);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setObjectName(QStringLiteral("symbol"));
    layout->addWidget(m_icon);
    for (QLabel* label : {m_title, m_description}) {
        // Plain text, so markup in a given title or description shows as typed instead of being
        // interpreted.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    m_title->setObjectName(QStringLiteral("title"));
    m_description->setObjectName(QStringLiteral("description"));
    layout->addStretch(1);
    applyStyle();
}

QString ContentUnavailable::title() const
{
    return m_title->text();
}

QString ContentUnavailable::description() const
{
    return m_description->text();
}

void ContentUnavailable::setTitle(const QString& title)
{
    m_title->setText(title);
}

void ContentUnavailable::setDescription(const QString& description)
{
    m_description->setText(description);
}

void ContentUnavailable::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyStyle();
}

void ContentUnavailable::applyStyle()
{
    // Colours and fonts start from the widget's own palette() and font(), never from what a label
    // was last given, so repeated calls don't build on each other.
    const QPalette colors = palette();
    m_icon->setPixmap(Symbols::pixmap(
        m_symbol, kPlaceholderSymbolSide, Palette::secondaryText(colors), devicePixelRatioF()));
    m_title->setFont(Typography::weighted(Typography::font(Typography::Style::title3, font()), QFont::Bold));
    Palette::setTextColor(m_description, Palette::secondaryText(colors));
}
