#include "Components/KeyValueRow.h"

#include "Components/ScreenParts.h"
#include "Items/ItemText.h"
#include "Style/ActionText.h"
#include "Style/Palette.h"
#include "Style/PlainToolTip.h"
#include "Style/Typography.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// The height of `label`'s text wrapped at word boundaries, or anywhere in a
// word longer than the line, in `width` pixels, with its margins.
int wrappedHeight(const QLabel& label, int width)
{
    const QMargins margins = label.contentsMargins();
    const int lineWidth = std::max(1, width - margins.left() - margins.right() - 2 * label.margin());
    QTextLayout text(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text.setTextOption(option);
    qreal height = 0;
    text.beginLayout();
    for (QTextLine line = text.createLine(); line.isValid(); line = text.createLine()) {
        line.setLineWidth(lineWidth);
        height += line.height();
    }
    text.endLayout();
    return static_cast<int>(std::ceil(height)) + margins.top() + margins.bottom() + 2 * label.margin();
}

constexpr QChar kBreak(0x200B); // zero width space: a line-break opportunity
constexpr qsizetype kLongRun = 24;

// The value with a break opportunity every kLongRun characters of a run that
// has none of its own (a hash, a long identifier; a path breaks after its
// slashes by itself), so a word-wrapped label never needs more width than it
// has. The breaks are for display only: copies take the value as given.
QString breakable(const QString& value)
{
    QString out;
    out.reserve(value.size() + value.size() / kLongRun);
    qsizetype run = 0;
    for (const QChar c : value) {
        out += c;
        if (c.isSpace() || c == u'/' || c == u'-') {
            run = 0;
            continue;
        }
        if (++run >= kLongRun) {
            out += kBreak;
            run = 0;
        }
    }
    // Short values are left alone, so what shows is exactly what was given.
    return value.size() > kLongRun ? out : value;
}

// A label lays out and shapes all of its text on every resize, several times
// per layout pass (each row's height follows its width), so a long capture
// text is shown by its beginning: about fifteen lines of the inspector's
// column. 2,000 characters of each of four 10 MB values kept the GUI busy
// for over 100 ms. The copies still take all of it.
constexpr qsizetype kShownValueCharacters = 600;

QString shownPart(const QString& text)
{
    if (text.size() <= kShownValueCharacters)
        return text;
    qsizetype cut = kShownValueCharacters;
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

} // namespace

KeyValueRow::KeyValueRow(QString key, QString value, bool monospaced, QWidget* parent)
    : KeyValueRow(std::move(key), std::move(value), WholeValue(), monospaced, parent)
{ }

KeyValueRow::KeyValueRow(QString key, QString shown, WholeValue whole, bool monospaced, QWidget* parent)
    : QWidget(parent)
    , m_key(std::move(key))
    , m_value(std::move(shown))
    , m_whole(std::move(whole))
    , m_monospaced(monospaced)
    , m_keyLabel(makeKeyLabel(m_key, this))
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
    m_valueLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_valueLabel->setWordWrap(true);
    m_valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_valueLabel->setText(breakable(ItemText::visible(shownPart(shownValue()))));
    m_valueLabel->installEventFilter(this);
    m_valueLabel->setObjectName(QStringLiteral("value"));
    m_valueLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_keyLabel, 0, Qt::AlignTop);
    layout->addWidget(m_valueLabel, 1, Qt::AlignTop);
    applyStyle();
}

QLabel* KeyValueRow::makeKeyLabel(const QString& key, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("key"));
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(kKeyWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setFont(Typography::font(Typography::Style::callout, parent->font()));
    // A key from the capture may be long: it is shortened to its column.
    // Hidden characters show as escapes (ItemText::line).
    const QString shownKey = ItemText::line(key);
    label->setText(QFontMetrics(label->font()).elidedText(shownKey, Qt::ElideRight, kKeyWidth));
    if (label->text() != key)
        label->setToolTip(plainToolTip(shownKey));
    // Every text role, not WindowText alone: a label on a Base background
    // (a scroll area's page) draws with Text.
    Palette::useSecondaryText(label);
    return label;
}

void KeyValueRow::alignBaselines(QLabel* key, QLabel* value)
{
    const int keyAscent = QFontMetrics(key->font()).ascent();
    const int valueAscent = QFontMetrics(value->font()).ascent();
    key->setContentsMargins(0, std::max(0, valueAscent - keyAscent), 0, 0);
    value->setContentsMargins(0, std::max(0, keyAscent - valueAscent), 0, 0);
}

QString KeyValueRow::value() const
{
    return m_whole ? m_whole() : m_value;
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
    alignBaselines(m_keyLabel, m_valueLabel);
}

void KeyValueRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        applyStyle();
    QWidget::changeEvent(event);
}

void KeyValueRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitValueHeight();
}

void KeyValueRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Hidden, the row may have been laid out narrower (its pane closing)
    // without a resize back when it shows at its old width.
    fitValueHeight();
}

void KeyValueRow::fitValueHeight()
{
    // A wrapped value's height depends on its width, which nested layouts do
    // not always ask for: its least height is set for the width it has. The
    // label's own heightForWidth is not used: a selectable label answers
    // from the width it was last laid out at (a pane closing and opening
    // again left a row several lines too tall).
    const int valueWidth = width() - kKeyWidth - layout()->spacing();
    if (valueWidth > 0)
        m_valueLabel->setMinimumHeight(wrappedHeight(*m_valueLabel, valueWidth));
}

bool KeyValueRow::eventFilter(QObject* watched, QEvent* event)
{
    // A copy of selected text leaves out the display-only break opportunities.
    if (watched == m_valueLabel && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) && m_valueLabel->hasSelectedText()) {
        ScreenParts::copyPlainText(m_valueLabel->selectedText().remove(kBreak));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QMenu* KeyValueRow::makeContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Copy Value"), this, &KeyValueRow::copyValue);
    menu->addAction(ActionText::of(QStringLiteral("Copy \u201c") + m_key + QStringLiteral(": \u2026\u201d")),
        this, &KeyValueRow::copyKeyAndValue);
    return menu;
}

void KeyValueRow::copyValue() const
{
    ScreenParts::copyPlainText(value());
}

void KeyValueRow::copyKeyAndValue() const
{
    ScreenParts::copyPlainText(m_key + QStringLiteral(": ") + value());
}

void KeyValueRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
