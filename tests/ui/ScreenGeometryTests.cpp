// Every screen in the window at the least, a common and a large size, on the
// sample and on real captures, with nothing selected and with a row shown
// in the inspector: identifying columns show their whole values, panes open
// at their widths and nothing is clipped or overlaps.

#include "Components/ColumnFit.h"
#include "Components/StatTile.h"
#include "LayoutChecks.h"
#include "Screens/Live/LiveView.h"
#include "Screens/ScreenView.h"
#include "Shell/MainWindow.h"
#include "Shell/Sidebar.h"
#include "ShellHarness.h"
#include "Style/Typography.h"
#include "UiTestSupport.h"

#include <gmock/gmock.h>

#include <QAbstractItemView>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

#include <map>

using ::testing::IsEmpty;

namespace {

struct GeometryCase {
    const char* name;
    bool real; // the real captures, else the sample
    QSize size;
};

const GeometryCase kCases[] = {
    {"Sample1100x720", false, {1100, 720}},
    {"Sample1440x900", false, {1440, 900}},
    {"Sample2560x1440", false, {2560, 1440}},
    {"Real1100x720", true, {1100, 720}},
    {"Real1440x900", true, {1440, 900}},
    {"Real2560x1440", true, {2560, 1440}},
};

// The inspector of a screen: its widget's name and its least and ideal widths.
struct InspectorPane {
    QString name;
    int minimum;
    int ideal;
};

const std::map<Screen, InspectorPane>& inspectors()
{
    static const std::map<Screen, InspectorPane> panes{
        {Screen::events, {QStringLiteral("events.inspectorColumn"), 340, 420}},
        {Screen::findings, {QStringLiteral("findings.inspector"), 300, 380}},
        {Screen::processes, {QStringLiteral("processes.inspector"), 320, 380}},
        {Screen::monitor, {QStringLiteral("monitor.inspector"), 300, 380}},
    };
    return panes;
}

QString describe(Screen screen, const QString& state)
{
    return QString::fromUtf8(rawValue(screen).data(), static_cast<qsizetype>(rawValue(screen).size()))
        + QLatin1Char(' ') + state;
}

// What a cell needs to show its whole value: its delegate's size hint.
int neededWidth(QAbstractItemView& view, const QModelIndex& index)
{
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.fontMetrics = QFontMetrics(option.font);
    option.widget = &view;
    option.displayAlignment = Qt::AlignLeading | Qt::AlignVCenter;
    const int icon = view.style()->pixelMetric(QStyle::PM_SmallIconSize);
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(icon, icon);
    QAbstractItemDelegate* delegate = view.itemDelegateForColumn(index.column());
    if (!delegate)
        delegate = view.itemDelegate();
    return delegate->sizeHint(option, index).width();
}

class ScreenGeometry : public ShellHarness, public ::testing::WithParamInterface<GeometryCase> {
protected:
    // Screens query on workers: their rows arrive a few turns later.
    static void settle()
    {
        QTest::qWait(60);
        for (int round = 0; round < 4; ++round) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    }

    void load(bool real)
    {
        if (!real) {
            loadSample();
        } else {
            const QDir folder(QStringLiteral(QUESSABRIN_FIXTURES_DIR "/real"));
            QStringList paths;
            for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files))
                paths << folder.filePath(name);
            ASSERT_FALSE(paths.isEmpty());
            store().open(paths);
            waitIdle();
            ASSERT_FALSE(store().events()->empty());
        }
        // The live screen shows the same events as a live buffer.
        std::vector<ESEvent> batch;
        EventID next = services().live().nextID();
        for (const ESEvent* e : store().events()->events) {
            ESEvent copy = *e;
            copy.id = next;
            next = next + 1;
            batch.push_back(std::move(copy));
        }
        services().live().ingest(std::move(batch), 4096, next);
        QApplication::processEvents();
    }

    // No identifying column of a shown table cuts its header or a row on screen.
    static void expectIdentifiersWhole(QWidget& screen, const QString& where)
    {
        for (QTableView* table : screen.findChildren<QTableView*>()) {
            if (!table->isVisible())
                continue;
            const auto* fitter = table->findChild<ColumnFitter*>(QString(), Qt::FindDirectChildrenOnly);
            if (!fitter || fitter->userResized())
                continue;
            QAbstractItemModel* model = table->model();
            const int first = std::max(0, table->rowAt(0));
            int last = table->rowAt(table->viewport()->height() - 1);
            if (last < 0)
                last = model->rowCount() - 1;
            for (int column = 0; column < static_cast<int>(fitter->columns().size()); ++column) {
                if (!fitter->columns()[static_cast<std::size_t>(column)].identifying)
                    continue;
                const int width = table->columnWidth(column);
                const QString title = model->headerData(column, Qt::Horizontal).toString();
                EXPECT_LE(table->horizontalHeader()->sectionSizeHint(column), width)
                    << where.toStdString() << " " << table->objectName().toStdString() << " header "
                    << title.toStdString();
                for (int row = first; row <= last && row < model->rowCount(); ++row) {
                    const QModelIndex index = model->index(row, column);
                    EXPECT_LE(neededWidth(*table, index), width)
                        << where.toStdString() << " " << table->objectName().toStdString() << " "
                        << title.toStdString() << " row " << row << ": "
                        << index.data().toString().toStdString();
                }
            }
        }
    }

    // An inspector opens at its ideal width, or at what the table leaves
    // above its minimums, never below its own minimum.
    static void expectInspectorWidth(QWidget& screen, Screen shown, const QString& where)
    {
        const auto pane = inspectors().find(shown);
        if (pane == inspectors().end())
            return;
        auto* inspector = screen.findChild<QWidget*>(pane->second.name);
        ASSERT_NE(inspector, nullptr) << where.toStdString();
        if (!inspector->isVisible())
            return;
        const int width = inspector->width();
        EXPECT_GE(width, pane->second.minimum) << where.toStdString();
        EXPECT_LE(width, pane->second.ideal) << where.toStdString();
        if (width >= pane->second.ideal)
            return;
        // Below its ideal: the table has no room above its minimums.
        for (QTableView* table : screen.findChildren<QTableView*>()) {
            const auto* fitter = table->findChild<ColumnFitter*>(QString(), Qt::FindDirectChildrenOnly);
            if (!table->isVisible() || !fitter)
                continue;
            int minimums = 0;
            for (const ColumnSpan& column : fitter->columns())
                minimums += column.minimum;
            const int slack = table->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
            EXPECT_LE(table->viewport()->width(), minimums + slack)
                << where.toStdString() << " " << table->objectName().toStdString() << " inspector " << width;
        }
    }

    static void expectLivePanes(QWidget& screen, const QString& where)
    {
        auto* findings = screen.findChild<QWidget*>(QStringLiteral("live.findings"));
        if (findings && findings->isVisible()) {
            EXPECT_GE(findings->width(), 260) << where.toStdString();
            EXPECT_LE(findings->width(), 320) << where.toStdString();
        }
        auto* inspector = screen.findChild<QWidget*>(QStringLiteral("live.inspectorColumn"));
        if (inspector && inspector->isVisible()) {
            EXPECT_GE(inspector->width(), 340) << where.toStdString();
            EXPECT_LE(inspector->width(), 400) << where.toStdString();
        }
        // The control bar does not move when the inspector opens: it spans the screen.
        if (auto* bar = screen.findChild<QWidget*>(QStringLiteral("live.controlBar"))) {
            EXPECT_EQ(bar->width(), screen.width()) << where.toStdString();
        }
    }

    // Selects a row in the middle of the screen's main list, if it has one,
    // so the rows on screen are not only those at the top.
    static bool selectRow(QWidget& screen)
    {
        for (QAbstractItemView* view : screen.findChildren<QAbstractItemView*>()) {
            const QString name = view->objectName();
            if (!view->isVisible()
                || !(name.endsWith(QStringLiteral(".table")) || name.endsWith(QStringLiteral(".tree")))
                || !view->model() || view->model()->rowCount() == 0 || !view->selectionModel())
                continue;
            const QModelIndex middle = view->model()->index(view->model()->rowCount() / 2, 0);
            view->selectionModel()->setCurrentIndex(
                middle, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            view->scrollTo(middle, QAbstractItemView::PositionAtCenter);
            return true;
        }
        return false;
    }

    // Every stat tile shows its title on one line within its text column, its
    // value no smaller than its least size, and its detail inside the tile.
    static void expectTileTextsWhole(QWidget& screen, const QString& where)
    {
        for (StatTile* tile : screen.findChildren<StatTile*>()) {
            if (!tile->isVisible())
                continue;
            const std::string name = where.toStdString() + " " + tile->objectName().toStdString();
            const QRect title = tile->titleRect();
            const QFontMetrics caption(Typography::font(Typography::Style::caption, tile->font()));
            EXPECT_LE(caption.horizontalAdvance(tile->title()), title.width()) << name;
            EXPECT_GE(title.left(), StatTile::kPadding) << name;
            EXPECT_LE(title.right(), tile->width() - StatTile::kPadding) << name;
            EXPECT_TRUE(
                tile->fitsBeside(tile->width()) || tile->arrangement() == StatTile::Arrangement::iconAbove)
                << name;
            const QRect detail = tile->detailRect();
            EXPECT_LE(detail.bottom(), tile->height() - StatTile::kPadding) << name;
        }
    }

    void checkAll(MainWindow& window, Screen shown, const QString& state, int sidebarWidth)
    {
        const QString where = describe(shown, state) + QStringLiteral(" at ")
            + QString::number(window.width()) + QLatin1Char('x') + QString::number(window.height());
        EXPECT_THAT(LayoutChecks::all(&window), IsEmpty()) << where.toStdString();
        EXPECT_EQ(window.sidebar()->width(), sidebarWidth) << where.toStdString();
        QWidget& screen = *window.currentScreen();
        expectIdentifiersWhole(screen, where);
        expectInspectorWidth(screen, shown, where);
        expectLivePanes(screen, where);
        expectTileTextsWhole(screen, where);
    }
};

TEST_P(ScreenGeometry, IdentifiersWholePanesAtTheirWidthsNothingOverlaps)
{
    const GeometryCase& geometry = GetParam();
    load(geometry.real);
    FakeDialogs dialogs;
    MainWindow window(services(), dialogs);
    show(window, geometry.size);
    settle();
    const int sidebarWidth = window.sidebar()->width();
    for (const Screen screen : kAllScreens) {
        store().setScreen(screen);
        settle();
        ASSERT_NE(window.currentScreen(), nullptr);
        checkAll(window, screen, QStringLiteral("nothing selected"), sidebarWidth);
        if (selectRow(*window.currentScreen())) {
            settle();
            checkAll(window, screen, QStringLiteral("a row selected"), sidebarWidth);
        }
        if (auto* button = window.findChild<QToolButton*>(QStringLiteral("events.inspectorButton"));
            button && button->isVisible() && button->isChecked()) {
            button->click();
            settle();
            checkAll(window, screen, QStringLiteral("inspector hidden"), sidebarWidth);
            button->click();
            settle();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenGeometry, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

// Every screen at the window's least size with a row selected, light and
// dark, to $QUESSABRIN_GRAB_DIR for a person to look at.
class ScreenGrabs : public ScreenGeometry { };

TEST_F(ScreenGrabs, EveryScreenAtTheLeastSizeForReview)
{
    const QString folder = reviewGrabFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "QUESSABRIN_GRAB_DIR is not set";
    load(false);
    FakeDialogs dialogs;
    forEachReviewPalette([&](const QString& name) {
        MainWindow window(services(), dialogs);
        show(window, {1100, 720});
        for (const Screen screen : kAllScreens) {
            store().setScreen(screen);
            settle();
            selectRow(*window.currentScreen());
            settle();
            const std::string_view raw = rawValue(screen);
            EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/small-")
                + QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())) + QLatin1Char('-') + name
                + QStringLiteral(".png")));
        }
    });
}

} // namespace
