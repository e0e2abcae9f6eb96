#include "Components/Expander.h"

#include "Components/SymbolGlyph.h"
#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The chevron points right when collapsed and down when expanded.
class Chevron : public QWidget {
public:
    explicit Chevron(const Expander* owner, QWidget* parent)
        : QWidget(parent)
        , m_owner(owner)
    {
        setFixedWidth(12);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int side = QFontMetrics(Typography::font(Typography::Style::caption, font())).height();
        const QRectF box(0, (height() - side) / 2.0, 12, side);
        painter.translate(box.center());
        painter.rotate(m_owner->isExpanded() ? 90 : 0);
        painter.translate(-box.center());
        paintSymbol(painter, box, "chevron.right", Palette::secondary(palette()));
    }

private:
    const Expander* m_owner;
};

} // namespace

Expander::Expander(QWidget* header, QWidget* content, bool expanded, QWidget* parent)
    : QWidget(parent)
    , m_headerRow(new QWidget(this))
    , m_chevron(nullptr)
    , m_contentBox(new QWidget(this))
    , m_content(content)
    , m_expanded(expanded)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* headerLayout = new QHBoxLayout(m_headerRow);
    headerLayout->setContentsMargins(0, 2, 0, 2);
    headerLayout->setSpacing(6);
    m_chevron = new Chevron(this, m_headerRow);
    headerLayout->addWidget(m_chevron);
    headerLayout->addWidget(header, 1);
    m_headerRow->setFocusPolicy(Qt::StrongFocus);
    m_headerRow->setCursor(Qt::PointingHandCursor);
    m_headerRow->installEventFilter(this);
    header->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* contentLayout = new QVBoxLayout(m_contentBox);
    contentLayout->setContentsMargins(kContentIndent, 0, 0, 0);
    contentLayout->addWidget(content);

    layout->addWidget(m_headerRow);
    layout->addWidget(m_contentBox);
    m_contentBox->setVisible(m_expanded);
    m_headerRow->setAccessibleDescription(
        m_expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
}

void Expander::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_contentBox->setVisible(expanded);
    m_headerRow->setAccessibleDescription(
        expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    m_chevron->update();
    emit expandedChanged(expanded);
}

bool Expander::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_headerRow) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton
                && m_headerRow->rect().contains(mouse->position().toPoint())) {
                toggle();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                toggle();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
