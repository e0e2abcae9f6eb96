// The capture chooser: its file list shows every column whole when it first
// opens, and it opens again at the size the user gave it.

#include "Services/Dialogs.h"
#include "UiTestSupport.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

const Dialogs::OpenRequest kRequest{
    QStringLiteral("Open eslogger Captures"), QStringLiteral("Choose files.")};

// Gives each test a temporary folder of its own holding two files and the settings file, so no
// sizes carry over from one test to another. QTemporaryDir removes it all with the fixture.
class OpenChooser : public UiTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QFile capture(m_dir.filePath(QStringLiteral("capture.json")));
        ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
        capture.write(QByteArray(219, 'x'));
        capture.close();
        QFile notes(m_dir.filePath(QStringLiteral("notes.txt")));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        // Just over 2 MiB, against 219 bytes for the other file, so the size column has texts in
        // different units to fit.
        notes.write(QByteArray(2 * 1024 * 1024 + 123, 'y'));
    }

    std::shared_ptr<QSettings> settings()
    {
        // Each call opens a new object on the same file, so a second dialog can read what the
        // first one stored.
        return std::make_shared<QSettings>(
            m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Every cell of the listed files is as wide as its text, and the columns
// lie inside the list.
TEST_F(OpenChooser, OpensWithEveryColumnWhole)
{
    QFileDialog dialog;
    Dialogs::configureOpen(dialog, kRequest, settings());
    dialog.setDirectory(folder());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    QAbstractItemModel* model = list->model();
    const QModelIndex root = list->rootIndex();
    // QFileSystemModel lists a folder in the background, so the rows arrive some time after the
    // dialog shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) == 2; }, 10000));
    QApplication::processEvents();
    const QFontMetrics metrics(list->font());
    for (int row = 0; row < model->rowCount(root); ++row)
        for (int column = 0; column < 4; ++column) {
            const QString text = model->index(row, column, root).data().toString();
            // The first column also holds the icon, whose width is not room for text.
            const int room
                = list->header()->sectionSize(column) - (column == 0 ? list->iconSize().width() : 0);
            EXPECT_LT(metrics.horizontalAdvance(text), room) << text.toStdString();
        }
    // The right edge of the fourth and last column, which must not lie beyond the viewport.
    const int last = list->header()->sectionViewportPosition(3) + list->header()->sectionSize(3);
    EXPECT_LE(last, list->viewport()->width());
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("chooser.message"))->text(), kRequest.message);
}

TEST_F(OpenChooser, OpensAgainAtTheSizeTheUserGaveIt)
{
    QSize first;
    {
        QFileDialog dialog;
        Dialogs::configureOpen(dialog, kRequest, settings());
        dialog.show();
        first = dialog.size();
        dialog.resize(first + QSize(137, 91));
        // The dialog is dismissed, not accepted, and its size must be kept all the same.
        dialog.reject();
    }
    QFileDialog again;
    Dialogs::configureOpen(again, kRequest, settings());
    // Read before the dialog is shown, so configureOpen itself has to restore the size.
    EXPECT_EQ(again.size(), first + QSize(137, 91));
}

} // namespace
