/*
 * Builds the small widgets and settings that screens share. Each function stands alone: nothing is
 * kept between calls, and a widget made here belongs to the parent passed in, so the caller never
 * deletes it. Text from outside goes into labels marked as plain text; the link in techniqueRow is
 * the exception and escapes its parts instead. Two private classes back coverWith and divider: an
 * event filter that follows another widget's size, and a frame that paints itself.
 */
#include "Components/ScreenParts.h"

#include "Analysis/FindingsQuery.h"
#include "Components/KeyValueRow.h"
#include "Items/ItemText.h"
#include "Style/ActionText.h"
#include "Style/DisplayFormat.h"
#include "Style/Palette.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTableView>

namespace ScreenParts {

namespace {

// Parented to the cover, so it lives exactly as long as the widget it resizes and m_cover cannot
// dangle. Qt drops the filter from the covered widget when this object is destroyed.
class CoverFilter : public QObject {
public:
    CoverFilter(QWidget* cover, QWidget* covered)
        : QObject(cover)
        , m_cover(cover)
    {
        covered->installEventFilter(this);
        // The first fit is made here, since a covered widget that already has its size may not
        // send a resize event for a long time.
        m_cover->setGeometry(covered->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cover is a child of the watched widget, so it takes rect(), which starts at 0,0, and
        // not geometry(), which is relative to the watched widget's own parent.
        if (event->type() == QEvent::Resize)
            m_cover->setGeometry(static_cast<QWidget*>(watched)->rect());
        // False passes the event on, so the covered widget still handles its own resize.
        return false;
    }

private:
    QWidget* m_cover;
};

// Drawn in the separator colour rather than a plain frame's text colour,
// which made every rule between a screen's parts black on a light window
// and near-white on a dark one.
class Divider : public QFrame {
public:
    explicit Divider(QWidget* parent)
        : QFrame(parent)
    {
        setFrameShape(QFrame::HLine);
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colour is looked up on each paint, so a changed palette shows at the next repaint.
        QPainter painter(this);
        painter.fillRect(rect(), Palette::divider(palette()));
    }
};

} // namespace

void coverWith(QWidget* covered, QWidget* cover)
{
    new CoverFilter(cover, covered);
}

QFrame* divider(QWidget* parent)
{
    return new Divider(parent);
}

// The style is applied to the parent's font, so `parent` must not be null here, unlike in
// plainText.
QLabel* plainLabel(const QString& text, Typography::Style style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Typography::font(style, parent->font()));
    // It may show capture text: hidden characters show as escapes, lines stay.
    label->setText(ItemText::visible(text, VisibleText::Lines::keep));
    return label;
}

void makeSelectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void limitLines(QLabel* label, int lines)
{
    // Measured once, from the font the label has now: set the font first, and call this again if
    // it changes. With a line spacing of 16, three lines give 16 * 3 + 2 = 50 pixels.
    const QFontMetrics metrics(label->font());
    label->setMaximumHeight(metrics.lineSpacing() * lines + 2);
}

QLabel* plainText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Under QLabel's default format a text such as <b>x</b> would be taken for markup; here its
    // tags show as characters.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void copyPlainText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void showError(QWidget* parent, const QString& text)
{
    // open() returns at once, so the box has to outlive this function: it is on the heap and frees
    // itself through WA_DeleteOnClose.
    auto* box
        = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quessabrin"), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->open();
}

} // namespace ScreenParts

// `order` must hold at least one key, as front() is read on both paths. With column 2 ascending as
// the first key, a click on column 2 makes it descending, and a click on column 5 puts column 5
// first, ascending.
bool ScreenParts::sortByHeaderClick(QHeaderView& header, SortOrder& order, int column, bool sortable)
{
    if (sortable) {
        // Worked out before the next line moves `order` away.
        const bool ascending = order.front().column == column ? !order.front().ascending : true;
        order = promoteSortKey(std::move(order), column, ascending);
    }
    const SortKey& first = order.front();
    header.setSortIndicator(first.column, first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    return sortable;
}

void ScreenParts::setUpRowTable(QTableView& table)
{
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setSelectionMode(QAbstractItemView::SingleSelection);
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setAlternatingRowColors(true);
    table.setShowGrid(false);
    table.setWordWrap(false);
    table.setFrameShape(QFrame::NoFrame);
    // The view only emits customContextMenuRequested; a menu appears when the screen connects to
    // it.
    table.setContextMenuPolicy(Qt::CustomContextMenu);
    // Tab leaves the table for the next control; the arrows walk the rows.
    table.setTabKeyNavigation(false);
    table.verticalHeader()->hide();
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Taken from the table's font at this moment, so a special font must be set before this call.
    // A font height of 16 gives rows of 26.
    table.verticalHeader()->setDefaultSectionSize(QFontMetrics(table.font()).height() + 10);
}

QWidget* ScreenParts::techniqueRow(const std::string& technique, const QString& prefix, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(prefix + QStringLiteral("technique"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel* key = KeyValueRow::makeKeyLabel(QStringLiteral("ATT&CK"), row);
    layout->addWidget(key, 0, Qt::AlignTop);

    const QString id = DisplayFormat::fromUtf8(technique);
    auto* value = new QLabel(row);
    value->setObjectName(prefix + QStringLiteral("techniqueLink"));
    value->setFont(Typography::monospaced(Typography::Style::callout, row->font()));
    if (const auto address = FindingsQuery::techniqueAddress(technique)) {
        // The one rich-text label: both the address and the title are escaped.
        value->setTextFormat(Qt::RichText);
        // The link in the palette's blue, which has a variant readable on dark windows.
        const QString color = Palette::named(Palette::Named::blue, row->palette()).name();
        // The three-argument arg() fills all places in one pass, so a percent sequence inside the
        // address, such as %20, is not taken for a place marker. The numbers, not the order in the
        // text, pair places with arguments.
        value->setText(
            QStringLiteral("<a style=\"color:%3\" href=\"%1\">%2</a>")
                .arg(DisplayFormat::fromUtf8(*address).toHtmlEscaped(), id.toHtmlEscaped(), color));
        value->setOpenExternalLinks(true);
        value->setTextInteractionFlags(Qt::TextBrowserInteraction);
        value->setToolTip(DisplayFormat::fromUtf8(*address).toHtmlEscaped());
    } else {
        value->setTextFormat(Qt::PlainText);
        value->setText(id);
        makeSelectable(value);
    }
    KeyValueRow::alignBaselines(key, value);
    layout->addWidget(value, 1, Qt::AlignTop);
    return row;
}

// `parent` must not be null, since its font is the base for the style.
QPushButton* ScreenParts::linkButton(const QString& text, Typography::Style style, QWidget* parent)
{
    auto* button = new QPushButton(ActionText::of(text), parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Typography::font(style, parent->font()));
    Palette::useLinkText(button);
    return button;
}
