/*
 * Shows the screens as a list and keeps its selection and the store's current screen equal in both
 * directions. A row chosen by the user goes through onCurrentChanged to the store; a screen
 * changed elsewhere comes back through selectCurrentScreen, with m_syncing set so that it is not
 * taken for a user's choice. The delegate draws the rows from model roles alone, except for the
 * pulse value, which a timer pushes into it while the live dot shows. The footer follows the
 * store's statistics separately.
 */
#include "Shell/Sidebar.h"

#include "Items/SidebarModel.h"
#include "Services/AppServices.h"
#include "Style/DisplayFormat.h"
#include "Style/ElidedText.h"
#include "Style/Palette.h"
#include "Style/Symbols.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The list is set to uniform item sizes, which holds because these two heights are equal. Changing
// just one of them means dropping that setting as well.
constexpr int kRowHeight = 28;
constexpr int kHeaderHeight = 28;
constexpr int kSymbolSize = 16;

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QFont scaled(const QFont& base, qreal factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// The footer's rounded panel: a faint fill behind the span.
class FooterPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, withAlpha(palette().color(QPalette::WindowText), 0.05));
    }
};

} // namespace

QColor SidebarDelegate::badgeAlertColor()
{
    return QColor(255, 149, 0); // the system orange
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool header = index.data(SidebarModel::HeaderRole).toBool();
    // The width is the one offered by the view; 200 stands in when the option has no rectangle
    // yet.
    return {option.rect.width() > 0 ? option.rect.width() : 200, header ? kHeaderHeight : kRowHeight};
}

// Lays a row out from both ends. The symbol fixes the left edge x, while the badge and then the
// dot each move the right edge inward, and the title gets what remains. In a row 200 wide starting
// at 0, the title begins at 40 and right starts at 185; a count 20 wide makes a box from 153 to
// 185 and leaves right at 147, and a dot then leaves 134, so the title has 94.
void SidebarDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view uses the same painter for other rows, so both ways out of this function must
    // restore it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option.palette;
    const QRect rect = option.rect;
    const QString text = index.data(Qt::DisplayRole).toString();

    if (index.data(SidebarModel::HeaderRole).toBool()) {
        painter->setFont(scaled(option.font, 0.85, QFont::DemiBold));
        // Headers are not enabled items, so the option carries the disabled
        // colours; a header reads as a secondary label all the same.
        QPalette active = palette;
        active.setCurrentColorGroup(QPalette::Active);
        painter->setPen(Palette::secondaryText(active));
        painter->drawText(rect.adjusted(12, 6, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
        return;
    }

    const bool selected = option.state & QStyle::State_Selected;
    const QRectF pill = QRectF(rect).adjusted(6, 1, -6, -1);
    if (selected) {
        QPainterPath path;
        path.addRoundedRect(pill, 6, 6);
        painter->fillPath(path, palette.color(QPalette::Highlight));
    }
    const QColor foreground
        = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::WindowText);

    int x = rect.left() + 16;
    const QString symbol = index.data(SidebarModel::SymbolRole).toString();
    // The symbol is normally in the highlight color, which would vanish on the selected row's
    // highlight fill, so there it takes the text color.
    const QColor symbolColor = selected ? foreground : palette.color(QPalette::Highlight);
    painter->drawPixmap(QPoint(x, rect.top() + (rect.height() - kSymbolSize) / 2),
        Symbols::pixmap(symbol, kSymbolSize, symbolColor, painter->device()->devicePixelRatioF()));
    x += kSymbolSize + 8;

    int right = rect.right() - 14;
    const QVariant badge = index.data(SidebarModel::BadgeRole);
    // An invalid value means no badge. A valid zero is still drawn as a count.
    if (badge.isValid()) {
        const QString count = DisplayFormat::integer(badge.toLongLong());
        const QFont font = scaled(option.font, 0.85, QFont::DemiBold);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(count) + 12;
        const QRectF box(right - width, rect.top() + (rect.height() - 18) / 2.0, width, 18);
        QPainterPath path;
        path.addRoundedRect(box, 9, 9);
        painter->fillPath(path, withAlpha(selected ? foreground : palette.color(QPalette::WindowText), 0.1));
        const bool alert = index.data(SidebarModel::BadgeAlertRole).toBool();
        // The text is measured and drawn in the same font; the 12 added to its width leaves 6 on
        // each side.
        painter->setFont(font);
        // Selection wins over the alert color, since the orange has to give way to a color meant
        // for the highlight fill.
        painter->setPen(
            selected ? foreground : (alert ? badgeAlertColor() : Palette::secondaryText(palette)));
        painter->drawText(box, Qt::AlignCenter, count);
        right = static_cast<int>(box.left()) - 6;
    }
    if (index.data(SidebarModel::LiveDotRole).toBool()) {
        QColor red(255, 59, 48);
        // The dot fades but never disappears: a pulse of 0 gives an opacity of 0.35, and 1 gives
        // full opacity.
        red.setAlphaF(0.35 + 0.65 * m_pulse);
        painter->setPen(Qt::NoPen);
        painter->setBrush(red);
        painter->drawEllipse(QRectF(right - 7, rect.top() + (rect.height() - 7) / 2.0, 7, 7));
        // 7 for the dot and 6 for the gap before the title.
        right -= 13;
    }

    painter->setFont(option.font);
    painter->setPen(foreground);
    // In a very narrow column the badge and dot can pass x, so the width is held at zero or more.
    const QRect textRect(x, rect.top(), std::max(0, right - x), rect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
        ElidedText::elided(option.fontMetrics, text, Qt::ElideRight, textRect.width()));
    painter->restore();
}

// Handles only single steps; paging, Home and End keep the base behavior. It walks on in one
// direction until a row is selectable: down from row 2 with a header in row 3 lands on row 4. With
// nothing selectable ahead, the current row is returned and the cursor stays.
QModelIndex SidebarList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    int step = 0;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        step = -1;
        break;
    case MoveDown:
    case MoveNext:
        step = 1;
        break;
    default:
        return QListView::moveCursor(action, modifiers);
    }
    const int rows = model()->rowCount();
    // Without a current index the row is -1, so a step down starts at row 0, while a step up ends
    // the loop at once.
    for (int row = current.row() + step; row >= 0 && row < rows; row += step) {
        const QModelIndex candidate = model()->index(row, 0);
        if (candidate.flags() & Qt::ItemIsSelectable)
            return candidate;
    }
    return current;
}

Sidebar::Sidebar(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , m_store(services.store())
{
    setObjectName(QStringLiteral("sidebar"));
    m_model = new SidebarModel(services.store(), services.live(), services.alerts(), this);
    m_list = new SidebarList(this);
    m_list->setObjectName(QStringLiteral("sidebar.list"));
    m_delegate = new SidebarDelegate(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);

    m_footer = new FooterPanel(this);
    m_footer->setObjectName(QStringLiteral("sidebar.footer"));
    auto* footerLayout = new QVBoxLayout(m_footer);
    footerLayout->setContentsMargins(10, 10, 10, 10);
    footerLayout->setSpacing(2);
    auto* caption = new QLabel(QStringLiteral("Loaded span"), m_footer);
    caption->setObjectName(QStringLiteral("sidebar.footer.caption"));
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(scaled(font(), 0.75));
    Palette::useSecondaryText(caption);
    footerLayout->addWidget(caption);
    m_first = new QLabel(m_footer);
    m_first->setObjectName(QStringLiteral("sidebar.footer.first"));
    m_last = new QLabel(m_footer);
    m_last->setObjectName(QStringLiteral("sidebar.footer.last"));
    for (QLabel* label : {m_first, m_last}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(scaled(font(), 0.85));
        footerLayout->addWidget(label);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list, 1);
    auto* footerMargin = new QVBoxLayout;
    footerMargin->setContentsMargins(10, 10, 10, 10);
    footerMargin->addWidget(m_footer);
    layout->addLayout(footerMargin);

    // The selection model is created by setModel, so these connections must come after it; setting
    // another model later would leave them on the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) { onCurrentChanged(current); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // During selectCurrentScreen the selection may be cleared for a moment, and m_syncing
        // keeps that from starting another round.
        if (!m_syncing && !m_list->selectionModel()->hasSelection())
            selectCurrentScreen(); // a deselection keeps the current screen selected
    });
    connect(&m_store, &EventStore::screenChanged, this, &Sidebar::selectCurrentScreen);
    connect(&m_store, &EventStore::statsChanged, this, &Sidebar::updateFooter);
    // The live row's dot is part of the model's data, so any data change is a reason to look at
    // the timer again.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &Sidebar::updatePulse);

    m_pulseTimer.setInterval(60);
    connect(&m_pulseTimer, &QTimer::timeout, this, [this] {
        // One cycle is 40 steps of 60 ms, or 2.4 seconds. The cosine is moved into the range 0 to
        // 1: step 0 gives 1, step 10 gives 0.5 and step 20 gives 0.
        m_pulseStep = (m_pulseStep + 1) % 40;
        m_delegate->setPulse(0.5 + 0.5 * std::cos(m_pulseStep * 2 * 3.14159265358979 / 40));
        // Only the live row is repainted, as no other part of the list depends on the pulse.
        m_list->viewport()->update(m_list->visualRect(m_model->index(m_model->rowOf(Screen::live))));
    });

    selectCurrentScreen();
    updateFooter();
    updatePulse();
}

// Moves the list to the store's screen. The selection model emits its signals inside
// setCurrentIndex, so raising m_syncing around that call is enough to make both handlers ignore
// them.
void Sidebar::selectCurrentScreen()
{
    const QModelIndex row = m_model->index(m_model->rowOf(m_store.screen()));
    m_syncing = true;
    m_list->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
    m_syncing = false;
}

// Runs for a click, a key or a change in the model. Only a real screen that differs from the
// store's is passed on, so choosing the current one again causes no store change.
void Sidebar::onCurrentChanged(const QModelIndex& current)
{
    if (m_syncing)
        return;
    const auto screen = m_model->screenAt(current.row());
    if (!screen) {
        selectCurrentScreen(); // a header or nothing: the screen stays
        return;
    }
    if (*screen != m_store.screen()) {
        // The flag covers the whole setScreen call, so whatever runs inside it can ask
        // isNavigating; the old value returns when the block ends, even on an exception.
        const QScopedValueRollback<bool> navigating(m_navigating, true);
        m_store.setScreen(*screen);
    }
}

void Sidebar::updateFooter()
{
    const CaptureStats& stats = m_store.stats();
    // Both ends are needed. With either missing the panel is hidden and the labels keep their
    // former text unseen.
    const bool shown = stats.first.has_value() && stats.last.has_value();
    if (shown) {
        m_first->setText(DisplayFormat::abbreviatedDateTime(*stats.first));
        m_last->setText(QStringLiteral("\u2192 ") + DisplayFormat::abbreviatedDateTime(*stats.last));
    }
    m_footer->setVisible(shown);
}

// Acts only when the dot appears or goes. Starting a running timer would begin its interval again,
// and frequent data changes could then hold the animation back.
void Sidebar::updatePulse()
{
    const bool running
        = m_model->index(m_model->rowOf(Screen::live)).data(SidebarModel::LiveDotRole).toBool();
    if (running && !m_pulseTimer.isActive()) {
        m_pulseTimer.start();
    } else if (!running && m_pulseTimer.isActive()) {
        m_pulseTimer.stop();
        // Back to full strength, so the next capture's dot does not begin at the faded value where
        // this one stopped.
        m_delegate->setPulse(1.0);
    }
}
