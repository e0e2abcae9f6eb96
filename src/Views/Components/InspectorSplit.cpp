/*
 * Switches an inspector between its empty page and a detail page, and sets it beside a main column
 * in a splitter. The detail is held by a QPointer, so a page deleted elsewhere reads as null. The
 * inspector's own minimum and maximum enforce its width limits.
 */
#include "Components/InspectorSplit.h"

#include "Components/ContentUnavailable.h"

InspectorPane::InspectorPane(ContentUnavailable* empty, QWidget* parent)
    : QStackedWidget(parent)
    , m_empty(empty)
{
    addWidget(m_empty);
}

void InspectorPane::setDetail(QWidget* detail)
{
    if (m_detail && m_detail != detail) {
        removeWidget(m_detail);
        m_detail->setParent(nullptr); // may be the caller: deleted later
        m_detail->deleteLater();
    }
    m_detail = detail;
    if (!detail) {
        setCurrentWidget(m_empty);
        return;
    }
    // A page already in the stack is only brought to the front.
    if (indexOf(detail) < 0)
        addWidget(detail);
    setCurrentWidget(detail);
}

void InspectorPane::showEmpty()
{
    setCurrentWidget(m_empty);
}

void InspectorPane::showDetail()
{
    if (m_detail)
        setCurrentWidget(m_detail);
}

InspectorSplit::InspectorSplit(QWidget* main, QWidget* inspector, Widths widths, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
    , m_widths(widths)
{
    setChildrenCollapsible(false);
    inspector->setMinimumWidth(widths.least);
    inspector->setMaximumWidth(widths.most);
    addWidget(main);
    addWidget(inspector);
    // Extra width goes to the main column when the window grows.
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
}

void InspectorSplit::splitBeside(ColumnFitter& fitter)
{
    splitBesideTable(*this, fitter, m_widths.least, m_widths.ideal);
}
