#include "Items/EventTableModel.h"
#include "Store/EventStore.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDeadlineTimer>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 60000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(5);
    return condition();
}

int columnOf(const EventTableModel& model, EventCell cell)
{
    for (std::size_t i = 0; i < model.columns().size(); ++i)
        if (model.columns()[i].cell == cell)
            return static_cast<int>(i);
    return -1;
}

// The real store with the sample loaded, and a model with its tester
// attached before any data.
class EventTableModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_model.setSortWorkers(2);
        store.openSample();
        ASSERT_TRUE(waitUntil([this] { return !store.isBusy() && !store.isFiltering(); }));
        ASSERT_GT(store.filtered()->size(), 100u);
    }

    void waitSorted()
    {
        ASSERT_TRUE(waitUntil([this] { return !m_model.isSorting(); }));
    }

    EventStore store;
    EventTableModel m_model;
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(EventTableModelTest, TimeOrdersAreTheListOrItsReverseAtOnce)
{
    QSignalSpy resets(&m_model, &QAbstractItemModel::modelReset);
    m_model.setList(store.filtered());
    EXPECT_EQ(resets.count(), 1);
    const auto& list = store.filtered()->events;
    ASSERT_EQ(m_model.rowCount(), static_cast<int>(list.size()));
    EXPECT_EQ(m_model.event(0), list.front());
    EXPECT_FALSE(m_model.isSorting());

    QSignalSpy layouts(&m_model, &QAbstractItemModel::layoutChanged);
    m_model.sort(columnOf(m_model, EventCell::time), Qt::DescendingOrder);
    EXPECT_FALSE(m_model.isSorting());
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(m_model.event(0), list.back());
    EXPECT_EQ(m_model.event(m_model.rowCount() - 1), list.front());
    EXPECT_EQ(m_model.rowOf(*list.back()), 0);
}

TEST_F(EventTableModelTest, AWorkerSortIsOneLayoutChangeThatKeepsPersistentRowsOnTheirEvents)
{
    m_model.setList(store.filtered());
    const ESEvent* chosen = m_model.event(57);
    const QPersistentModelIndex held(m_model.index(57, 2));
    QSignalSpy layouts(&m_model, &QAbstractItemModel::layoutChanged);
    QSignalSpy resets(&m_model, &QAbstractItemModel::modelReset);

    m_model.sort(columnOf(m_model, EventCell::pid), Qt::AscendingOrder);
    EXPECT_TRUE(m_model.isSorting());
    EXPECT_EQ(m_model.event(57), chosen) << "the old order stays until the result arrives";
    waitSorted();
    EXPECT_EQ(layouts.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    ASSERT_TRUE(held.isValid());
    EXPECT_EQ(m_model.event(held.row()), chosen);
    EXPECT_EQ(held.column(), 2);
    EXPECT_EQ(m_model.rowOf(*chosen), held.row());
    for (int row = 1; row < m_model.rowCount(); ++row)
        ASSERT_LE(m_model.event(row - 1)->pidValue(), m_model.event(row)->pidValue());
}

TEST_F(EventTableModelTest, ANewListDuringASortWinsAndIsSortedToo)
{
    m_model.setList(store.filtered());
    m_model.sort(columnOf(m_model, EventCell::details), Qt::AscendingOrder);
    const EventListPtr all = store.filtered();
    EventFilter filter;
    filter.types = {"exec"};
    store.setFilter(filter);
    ASSERT_TRUE(waitUntil([this] { return !store.isFiltering(); }));
    ASSERT_NE(store.filtered(), all);
    m_model.setList(store.filtered());
    waitSorted();
    EXPECT_EQ(m_model.list(), store.filtered());
    ASSERT_EQ(m_model.rowCount(), static_cast<int>(store.filtered()->size()));
    for (int row = 1; row < m_model.rowCount(); ++row)
        ASSERT_LE(m_model.event(row - 1)->detail, m_model.event(row)->detail);
}

TEST_F(EventTableModelTest, CellsGiveTheirTextsAndSemanticValues)
{
    m_model.setList(store.filtered());
    const auto& list = store.filtered()->events;
    const auto untrusted = std::find_if(
        list.begin(), list.end(), [](const ESEvent* e) { return isUntrusted(e->process.signer()); });
    const auto failed
        = std::find_if(list.begin(), list.end(), [](const ESEvent* e) { return e->success == false; });
    ASSERT_NE(untrusted, list.end());
    ASSERT_NE(failed, list.end());

    const int row = *m_model.rowOf(**untrusted);
    const QModelIndex process = m_model.index(row, columnOf(m_model, EventCell::process));
    EXPECT_EQ(process.data().toString().toStdString(), (*untrusted)->processName());
    EXPECT_EQ(process.data(Qt::ToolTipRole).toString().toStdString(), (*untrusted)->process.path);
    EXPECT_EQ(
        process.data(EventTableModel::SignerRole).toInt(), static_cast<int>((*untrusted)->process.signer()));
    EXPECT_EQ(m_model.index(row, columnOf(m_model, EventCell::pid)).data().toString(),
        QString::number((*untrusted)->pidValue()));
    EXPECT_EQ(m_model.index(row, 0).data(EventTableModel::EventIDRole).toLongLong(), raw((*untrusted)->id));

    const QModelIndex result = m_model.index(*m_model.rowOf(**failed), columnOf(m_model, EventCell::result));
    EXPECT_EQ(result.data(EventTableModel::OutcomeRole), QVariant(false));
    const QModelIndex trusted = m_model.index(0, columnOf(m_model, EventCell::process));
    if (!isUntrusted(list.front()->process.signer())) {
        EXPECT_FALSE(trusted.data(EventTableModel::SignerRole).isValid());
    }
    EXPECT_EQ(m_model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));
    EXPECT_EQ(m_model.columnCount(), 7);
}

} // namespace
