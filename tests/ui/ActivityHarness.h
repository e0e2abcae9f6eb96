#pragma once

#include "ShellHarness.h"

#include "Components/BarList.h"
#include "Components/EventTable.h"
#include "Screens/ActivityScreen.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>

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
            if (columns[i].title == title)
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
