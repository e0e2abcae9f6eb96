// Every screen in the window at the least, two common and a large size, on
// the sample and on real captures, with nothing selected and with a row
// shown in the inspector, the inspector open and closed: wherever the
// columns' minimums fit, every column is on screen with no sideways scroll,
// the wide column at least at its minimum; numbers are never cut; texts are
// whole where the room allows; panes open at their widths and nothing is
// clipped or overlaps.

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

#include <QAbstractButton>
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
#include <utility>
#include <vector>

using ::testing::IsEmpty;

namespace {

struct GeometryCase {
    const char* name;
    bool real; // the real captures, else the sample
    QSize size;
};

const GeometryCase kCases[] = {
    {"Sample1100x720", false, {1100, 720}},
    {"Sample1280x800", false, {1280, 800}},
    {"Sample1440x900", false, {1440, 900}},
    {"Sample2560x1440", false, {2560, 1440}},
    {"Real1100x720", true, {1100, 720}},
    {"Real1280x800", true, {1280, 800}},
    {"Real1440x900", true, {1440, 900}},
    {"Real2560x1440", true, {2560, 1440}},
};

// A pane beside a screen's table: its widget's name and its least and ideal widths.
struct SidePane {
    QString name;
    int minimum;
    int ideal;
};

const std::map<Screen, std::vector<SidePane>>& sidePanes()
{
    static const std::map<Screen, std::vector<SidePane>> panes{
        {Screen::events, {{QStringLiteral("events.inspectorColumn"), 340, 420}}},
        {Screen::findings, {{QStringLiteral("findings.inspector"), 300, 380}}},
        {Screen::processes, {{QStringLiteral("processes.inspector"), 320, 380}}},
        {Screen::monitor, {{QStringLiteral("monitor.inspector"), 300, 380}}},
        {Screen::live,
            {{QStringLiteral("live.findings"), 260, 320},
                {QStringLiteral("live.inspectorColumn"), 340, 400}}},
    };
    return panes;
}

// The shown panes beside the table of `shown`.
std::vector<std::pair<SidePane, QWidget*>> shownPanes(QWidget& screen, Screen shown)
{
    std::vector<std::pair<SidePane, QWidget*>> found;
    const auto panes = sidePanes().find(shown);
    if (panes == sidePanes().end())
        return found;
    for (const SidePane& pane : panes->second) {
        auto* widget = screen.findChild<QWidget*>(pane.name);
        if (widget && widget->isVisible())
            found.emplace_back(pane, widget);
    }
    return found;
}

// The fitted tables on screen whose widths are still the fitter's.
std::vector<std::pair<QTableView*, const ColumnFitter*>> fittedTables(QWidget& screen)
{
    std::vector<std::pair<QTableView*, const ColumnFitter*>> found;
    for (QTableView* table : screen.findChildren<QTableView*>()) {
        const ColumnFitter* fitter = ColumnFitter::of(*table);
        if (table->isVisible() && fitter && !fitter->userResized())
            found.emplace_back(table, fitter);
    }
    return found;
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

    // What `column` of `table` needs to show the cells on screen and its
    // header whole, up to the most the fitter gives a value.
    static int shownNeed(QTableView& table, const ColumnFitter& fitter, int column)
    {
        QAbstractItemModel* model = table.model();
        int need = table.horizontalHeader()->sectionSizeHint(column);
        const int first = std::max(0, table.rowAt(0));
        int last = table.rowAt(table.viewport()->height() - 1);
        if (last < 0)
            last = model->rowCount() - 1;
        for (int row = first; row <= last && row < model->rowCount(); ++row)
            need = std::max(need, neededWidth(table, model->index(row, column)));
        return std::min(need, fitter.contentCap());
    }

    // No number, time or badge of a shown table cuts its header or a row on
    // screen; a text is cut only while the wide column is at its minimum.
    static void expectValuesWhole(QWidget& screen, const QString& where)
    {
        for (const auto& [table, fitter] : fittedTables(screen)) {
            const auto wide = static_cast<int>(fitter->stretch());
            const bool wideAboveMinimum
                = table->columnWidth(wide) > fitter->columns()[fitter->stretch()].minimum + 1;
            for (int column = 0; column < static_cast<int>(fitter->columns().size()); ++column) {
                const ColumnFill fill = fitter->columns()[static_cast<std::size_t>(column)].fill;
                if (column == wide || fill == ColumnFill::plain
                    || (fill == ColumnFill::text && !wideAboveMinimum))
                    continue;
                const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
                EXPECT_LE(shownNeed(*table, *fitter, column), table->columnWidth(column))
                    << where.toStdString() << " " << table->objectName().toStdString() << " "
                    << title.toStdString() << (fill == ColumnFill::text ? " (a text)" : " (a number)")
                    << ", measured " << fitter->content()[static_cast<std::size_t>(column)]
                    << ", the wide column " << table->columnWidth(wide) << " in "
                    << table->viewport()->width();
            }
        }
    }

    // Wherever a fitted table holds its columns' floors, every column is on
    // screen: no sideways scroll, the wide column at least at its minimum
    // and ending inside the viewport.
    static void expectEveryColumnOnScreen(QWidget& screen, const QString& where)
    {
        for (const auto& [table, fitter] : fittedTables(screen)) {
            const std::string name = where.toStdString() + " " + table->objectName().toStdString();
            const QScrollBar* sideways = table->horizontalScrollBar();
            EXPECT_TRUE(!sideways->isVisible() || sideways->value() == 0) << name << " scrolled sideways";
            if (table->width() < fitter->floorWidth())
                continue;
            const auto wide = static_cast<int>(fitter->stretch());
            EXPECT_EQ(sideways->maximum(), 0) << name << " scrolls sideways above its minimums";
            EXPECT_GE(table->columnWidth(wide), fitter->columns()[fitter->stretch()].minimum) << name;
            const int last = static_cast<int>(fitter->columns().size()) - 1;
            EXPECT_LE(table->horizontalHeader()->sectionViewportPosition(last) + table->columnWidth(last),
                table->viewport()->width() + 1)
                << name << ": the last column ends off screen";
        }
    }

    // Every pane beside a table opens at its ideal width, or at what the
    // table's floors (measured identifiers and the wide column's minimum
    // included) leave, never below its own minimum: above its minimum, the
    // table holds its floors; below its ideal, the table has no more.
    static void expectPaneWidths(QWidget& screen, Screen shown, const QString& where)
    {
        const auto tables = fittedTables(screen);
        for (const auto& [pane, widget] : shownPanes(screen, shown)) {
            const std::string name = where.toStdString() + " " + pane.name.toStdString();
            const int width = widget->width();
            EXPECT_GE(width, pane.minimum) << name;
            EXPECT_LE(width, pane.ideal) << name;
            for (const auto& [table, fitter] : tables) {
                if (width > pane.minimum) {
                    EXPECT_GE(table->width(), fitter->floorWidth())
                        << name << " at " << width << " leaves " << table->objectName().toStdString()
                        << " below its floors";
                }
                if (width < pane.ideal) {
                    EXPECT_LE(table->width(), fitter->floorWidth() + 1)
                        << name << " at " << width << " below its ideal beside "
                        << table->objectName().toStdString() << " above its floors";
                }
            }
        }
    }

    static void expectLiveControlBar(QWidget& screen, const QString& where)
    {
        // The control bar does not move when the inspector opens: it spans the screen.
        if (auto* bar = screen.findChild<QWidget*>(QStringLiteral("live.controlBar"))) {
            EXPECT_EQ(bar->width(), screen.width()) << where.toStdString();
        }
    }

    // Scrolls each identifying column's widest value onto the screen, wherever
    // its row is (a sample of the rows may miss it): shown, it is whole.
    static void showWidestIdentifiers(QWidget& screen, const QString& where)
    {
        for (const auto& [table, fitter] : fittedTables(screen)) {
            QAbstractItemModel* model = table->model();
            for (int column = 0; column < static_cast<int>(fitter->columns().size()); ++column) {
                if (fitter->columns()[static_cast<std::size_t>(column)].fill != ColumnFill::whole)
                    continue;
                QModelIndex widest;
                int need = 0;
                for (int row = 0; row < model->rowCount(); ++row) {
                    const QModelIndex index = model->index(row, column);
                    if (const int width = neededWidth(*table, index); width > need) {
                        need = width;
                        widest = index;
                    }
                }
                if (!widest.isValid())
                    continue;
                // Through its first column: the view scrolls up and down only.
                table->scrollTo(widest.siblingAtColumn(0), QAbstractItemView::PositionAtCenter);
                QApplication::processEvents();
                EXPECT_LE(need, table->columnWidth(column))
                    << where.toStdString() << " " << table->objectName().toStdString() << " row "
                    << widest.row() << ": " << widest.data().toString().toStdString();
            }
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
        expectValuesWhole(screen, where);
        expectEveryColumnOnScreen(screen, where);
        expectPaneWidths(screen, shown, where);
        expectLiveControlBar(screen, where);
        expectTileTextsWhole(screen, where);
    }
};

TEST_P(ScreenGeometry, EveryColumnOnScreenNumbersWholeNothingOverlaps)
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
        showWidestIdentifiers(*window.currentScreen(), describe(screen, QStringLiteral("widest values")));
        settle();
        checkAll(window, screen, QStringLiteral("widest values shown"), sidebarWidth);
        // The processes' table beside the same inspector as their tree.
        if (auto* list = window.findChild<QAbstractButton*>(QStringLiteral("processes.mode.list"));
            list && list->isVisible()) {
            list->click();
            settle();
            checkAll(window, screen, QStringLiteral("as a list"), sidebarWidth);
            showWidestIdentifiers(
                *window.currentScreen(), describe(screen, QStringLiteral("list widest values")));
            settle();
            checkAll(window, screen, QStringLiteral("list widest values shown"), sidebarWidth);
            window.findChild<QAbstractButton*>(QStringLiteral("processes.mode.tree"))->click();
            settle();
            checkAll(window, screen, QStringLiteral("as a tree again"), sidebarWidth);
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

// Every screen at the window's least size, the default size and a common
// one, with a row selected, light and dark, to $QUESSABRIN_GRAB_DIR for a
// person to look at.
class ScreenGrabs : public ScreenGeometry { };

TEST_F(ScreenGrabs, EveryScreenAtThreeSizesForReview)
{
    const QString folder = reviewGrabFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "QUESSABRIN_GRAB_DIR is not set";
    load(false);
    FakeDialogs dialogs;
    const QSize sizes[] = {{1100, 720}, {1280, 800}, {1440, 900}};
    forEachReviewPalette([&](const QString& name) {
        for (const QSize size : sizes) {
            MainWindow window(services(), dialogs);
            show(window, size);
            for (const Screen screen : kAllScreens) {
                store().setScreen(screen);
                settle();
                selectRow(*window.currentScreen());
                settle();
                const std::string_view raw = rawValue(screen);
                EXPECT_TRUE(window.grab().save(folder + QLatin1Char('/') + QString::number(size.width())
                    + QLatin1Char('-') + QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()))
                    + QLatin1Char('-') + name + QStringLiteral(".png")));
            }
        }
    });
}

} // namespace
