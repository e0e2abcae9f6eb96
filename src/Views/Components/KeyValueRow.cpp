#include "Components/KeyValueRow.h"

#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace {

// Clears the clipboard, then puts exactly one plain string on it.
void putOnClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace

KeyValueRow::KeyValueRow(QString key, QString value, bool monospaced, QWidget* parent)
    : QWidget(parent)
    , m_key(std::move(key))
    , m_value(std::move(value))
    , m_monospaced(monospaced)
    , m_keyLabel(new QLabel(this))
    , m_valueLabel(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QLabel* label : {m_keyLabel, m_valueLabel}) {
        label->setTextFormat(Qt::PlainText);
        // The row's own menu replaces the label's selection menu.
        label->setContextMenuPolicy(Qt::NoContextMenu);
    }
    m_keyLabel->setFixedWidth(kKeyWidth);
    m_keyLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_keyLabel->setText(m_key);
    m_keyLabel->setObjectName(QStringLiteral("key"));
    m_valueLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_valueLabel->setWordWrap(true);
    m_valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_valueLabel->setText(shownValue());
    m_valueLabel->setObjectName(QStringLiteral("value"));
    m_valueLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_keyLabel, 0, Qt::AlignTop);
    layout->addWidget(m_valueLabel, 1, Qt::AlignTop);
    applyStyle();
}

QString KeyValueRow::shownValue() const
{
    return m_value.isEmpty() ? QStringLiteral("\u2014") : m_value;
}

void KeyValueRow::applyStyle()
{
    using Typography::Style;
    m_keyLabel->setFont(Typography::font(Style::callout, font()));
    m_valueLabel->setFont(m_monospaced ? Typography::monospaced(Style::callout, font())
                                       : Typography::font(Style::callout, font()));
    QPalette keyPalette = palette();
    keyPalette.setColor(QPalette::WindowText, Palette::secondary(palette()));
    m_keyLabel->setPalette(keyPalette);
}

void KeyValueRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyStyle();
    QWidget::changeEvent(event);
}

QMenu* KeyValueRow::makeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Copy Value"), this, &KeyValueRow::copyValue);
    // The key is capture text: an '&' in it must not become a shortcut.
    QString key = m_key;
    key.replace(u'&', QStringLiteral("&&"));
    menu->addAction(QStringLiteral("Copy \u201c") + key + QStringLiteral(": \u2026\u201d"), this,
        &KeyValueRow::copyKeyAndValue);
    return menu;
}

void KeyValueRow::copyValue() const
{
    putOnClipboard(m_value);
}

void KeyValueRow::copyKeyAndValue() const
{
    putOnClipboard(m_key + QStringLiteral(": ") + m_value);
}

void KeyValueRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
