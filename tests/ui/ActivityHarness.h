#pragma once

#include "ShellHarness.h"

#include "Components/BarList.h"
#include "Components/EventTable.h"
#include "Screens/Activity/ActivityScreen.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>

#include <memory>
#include <string>
#include <vector>

// Drives the file activity and access screens: waits for their passes and
// reads their cards, rows and count. Passes use two workers.
class ActivityHarness : public ShellHarness {
protected:
    static void settle(ActivityScreen& view)
    {
        ASSERT_TRUE(waitUntil([&] { return !view.isUpdating() && !view.model().isSorting(); }));
        QApplication::processEvents();
    }

    static std::vector<std::vector<CountItem>> cards(ActivityScreen& view)
    {
        return {view.card(0)->items(), view.card(1)->items(), view.card(2)->items()};
    }

    static std::vector<EventID> rowIDs(ActivityScreen& view)
    {
        std::vector<EventID> ids;
        for (int row = 0; row < view.model().rowCount(); ++row)
            ids.push_back(view.model().event(row)->id);
        return ids;
    }

    static QString countText(ActivityScreen& view)
    {
        return view.findChild<QLabel*>(view.objectName() + QStringLiteral(".count"))->text();
    }

    // A click in the middle of a card's row.
    static void clickCardRow(ActivityScreen& view, std::size_t card, std::size_t row)
    {
        BarList* list = view.card(card);
        QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(row).center());
    }

    static int columnOf(ActivityScreen& view, const QString& title)
    {
        const std::vector<EventColumn>& columns = view.model().columns();
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (QString::fromUtf8(columns[i].title) == title)
                return static_cast<int>(i);
        ADD_FAILURE() << "no column " << title.toStdString();
        return 0;
    }

    // A click on a column's header, as a user sorts.
    static void clickHeader(ActivityScreen& view, int column)
    {
        QHeaderView* header = view.table()->horizontalHeader();
        const QPoint middle(
            header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    }

    static void selectRow(ActivityScreen& view, int row)
    {
        view.table()->setFocus();
        view.table()->selectionModel()->setCurrentIndex(
            view.model().index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    static std::optional<EventID> selectedID(ActivityScreen& view)
    {
        const QModelIndexList rows = view.table()->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return std::nullopt;
        return view.model().event(rows.front().row())->id;
    }
};

// One screen of type `View` over the sample, shown and settled, its model
// watched by the item model tester for the whole test.
template <class View> class ActivityViewHarness : public ActivityHarness {
protected:
    void SetUp() override
    {
        ActivityHarness::SetUp();
        m_view = std::make_unique<View>(services());
        m_view->setWorkers(2);
        m_view->model().setSortWorkers(2);
        m_tester = std::make_unique<QAbstractItemModelTester>(
            &m_view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        loadSample();
        show(*m_view);
        settle(*m_view);
    }
    void TearDown() override
    {
        m_tester.reset();
        m_view.reset();
        ActivityHarness::TearDown();
    }

    View& view() { return *m_view; }

    // The IDs of a core pass's rows, in its order.
    template <class Result> static std::vector<EventID> idsOf(const Result& result)
    {
        std::vector<EventID> ids;
        for (const ESEvent* event : result->rows)
            ids.push_back(event->id);
        return ids;
    }

private:
    std::unique_ptr<View> m_view;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};
