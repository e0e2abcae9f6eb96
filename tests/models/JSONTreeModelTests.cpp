/*
 * Checks a Qt item model that shows a parsed JSON document as a tree. Each test parses a literal
 * into a shared, read-only node tree, hands it to the model with setRoot, and reads rows back by
 * index and role. Paths tie the tests together: an id read from a row is also what find takes to
 * get back to that row.
 */
#include "Items/JSONTreeModel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <memory>

namespace {

std::shared_ptr<const JSONNode> tree(std::string_view json)
{
    // Input that doesn't parse becomes a null pointer, which setRoot accepts as an empty model, so
    // a typo in a test's JSON shows up as missing rows.
    auto root = JSONNode::build(json);
    return root ? std::make_shared<const JSONNode>(std::move(*root)) : nullptr;
}

// Member order matters: "time" is written first, yet the tests expect "event" at row 0, so rows
// follow the model's ranking and not the text.
constexpr std::string_view kEvent
    = R"({"time":"t","event":{"exec":{"args":["ls","-l"],"target":{"path":"/bin/ls"}}},
    "a.b":1,"a":{"b":2},"process":{"pid":1}})";

QString text(const QAbstractItemModel& model, const QModelIndex& index, int role)
{
    return model.data(index, role).toString();
}

TEST(JSONTreeModel, RowsFollowTheTreeUnderTheTester)
{
    JSONTreeModel model;
    // Attached before setRoot so that the change of root is checked too; in Fatal mode an
    // inconsistency aborts the run.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    model.setRoot(tree(kEvent));
    ASSERT_EQ(model.rowCount(), 5);
    const QModelIndex event = model.index(0, 0);
    EXPECT_EQ(text(model, event, JSONTreeModel::KeyRole), QStringLiteral("event"));
    // A container's value is a summary of its size: "event" holds one member, "exec".
    EXPECT_EQ(text(model, event, JSONTreeModel::ValueRole), QStringLiteral("{1}"));
    EXPECT_EQ(model.data(event, JSONTreeModel::DepthRole).toInt(), 0);
    const QModelIndex exec = model.index(0, 0, event);
    const QModelIndex args = model.index(1, 0, exec); // "target" ranks before "args"
    EXPECT_EQ(text(model, args, JSONTreeModel::IdRole), QStringLiteral("$.event.exec.args"));
    const QModelIndex second = model.index(1, 0, args);
    EXPECT_EQ(text(model, second, JSONTreeModel::KeyRole), QStringLiteral("[1]"));
    EXPECT_EQ(text(model, second, JSONTreeModel::ValueRole), QStringLiteral("-l"));
    // Depth counts from the top-level rows: event 0, exec 1, args 2, [1] 3.
    EXPECT_EQ(model.data(second, JSONTreeModel::DepthRole).toInt(), 3);
    EXPECT_EQ(model.data(second, JSONTreeModel::KindRole).toInt(), static_cast<int>(JSONNode::Kind::string));
    EXPECT_EQ(model.parent(second), args);
    EXPECT_EQ(model.parent(event), QModelIndex());
    EXPECT_FALSE(model.hasChildren(second));
    EXPECT_TRUE(model.flags(second).testFlag(Qt::ItemNeverHasChildren));
    // The root has no row of its own, so an empty object gives no rows, just as a null root does.
    model.setRoot(tree("{}"));
    EXPECT_EQ(model.rowCount(), 0);
    model.setRoot(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(JSONTreeModel, FindsNodesByKeyPath)
{
    JSONTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRoot(tree(kEvent));
    for (const char* id :
        {"$.event.exec", "$.event.exec.args[1]", "$.event.exec.target.path", "$.a.b", "$.a"}) {
        const QModelIndex found = model.find(id);
        ASSERT_TRUE(found.isValid()) << id;
        EXPECT_EQ(text(model, found, JSONTreeModel::IdRole), QString::fromUtf8(id));
    }
    // "$.a.b" names the member "a.b" itself, which wins over "b" inside "a".
    EXPECT_EQ(text(model, model.find("$.a.b"), JSONTreeModel::ValueRole), QStringLiteral("1"));
    // Near misses: "$" is the rowless root, [2] is one past the two arguments, and "$.eventx"
    // merely begins with an existing key.
    for (const char* id : {"", "$", "$.none", "$.event.exec.args[2]", "$.eventx", "x"})
        EXPECT_FALSE(model.find(id).isValid()) << id;
}

TEST(JSONTreeModel, PaintsALongValueFromItsFirstBytes)
{
    JSONTreeModel model;
    // Multi-byte characters across the cut are never split.
    const std::string value(JSONTreeModel::kShownValueBytes * 3, 'x');
    std::string accented;
    for (std::size_t i = 0; i < JSONTreeModel::kShownValueBytes; ++i)
        accented += "\xc3\xa9";
    model.setRoot(tree("{\"a\":\"" + value + "\",\"b\":\"" + accented + "\"}"));
    EXPECT_EQ(text(model, model.index(0, 0), JSONTreeModel::ValueRole).size(), qsizetype(value.size()));
    EXPECT_EQ(text(model, model.index(0, 0), JSONTreeModel::ShownValueRole).size(),
        qsizetype(JSONTreeModel::kShownValueBytes));
    const QString shown = text(model, model.index(1, 0), JSONTreeModel::ShownValueRole);
    // The limit counts bytes and each é takes two in UTF-8, so half as many characters fit.
    EXPECT_EQ(shown.size(), qsizetype(JSONTreeModel::kShownValueBytes / 2));
    // U+FFFD is what Qt's decoder puts in place of a broken sequence, so it would betray a cut
    // inside a character.
    EXPECT_FALSE(shown.contains(QChar(0xfffd)));
}

} // namespace

// A NUL and what follows it, bidi controls and line breaks of keys and values
// show as escapes; the value as copied stays as captured.
TEST(JSONTreeModel, ShowsHiddenCharactersAsEscapes)
{
    JSONTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // In a raw string the escapes reach the JSON parser undecoded, and the parser turns them into
    // the real characters.
    model.setRoot(tree(R"({"\u202Ekey":"a\u0000b\u202Egnp.exe\nend"})"));
    const QModelIndex row = model.index(0, 0);
    EXPECT_EQ(text(model, row, JSONTreeModel::KeyRole), QStringLiteral("\\u202Ekey"));
    EXPECT_EQ(text(model, row, Qt::DisplayRole), QStringLiteral("\\u202Ekey"));
    EXPECT_EQ(
        text(model, row, JSONTreeModel::ShownValueRole), QStringLiteral("a\\u0000b\\u202Egnp.exe\\nend"));
    EXPECT_EQ(text(model, row, JSONTreeModel::ValueRole),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b\u202Egnp.exe\nend"));
}
