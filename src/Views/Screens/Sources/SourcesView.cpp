/*
 * Shows the open captures as a table with a detail pane for the selected one, or an empty state
 * when there are none. The store is the source of truth: its sourcesChanged signal refills the
 * model, picks the page, refreshes the pane and starts a check of the files on disk. That check
 * ends later and updates the model and the pane again. Menu actions carry a capture's id rather
 * than a row or pointer, and work on the store.
 */
#include "Screens/Sources/SourcesView.h"

#include "Components/ColumnDelegate.h"
#include "Components/ColumnFit.h"
#include "Components/EventContextMenu.h"
#include "Components/ItemColumns.h"
#include "Components/ScreenParts.h"
#include "Screens/EmptyStateView.h"
#include "Screens/Sources/SourceDetail.h"
#include "Services/Actions.h"
#include "Services/AppServices.h"
#include "Services/Dialogs.h"
#include "Store/CaptureLoader.h"
#include "Store/EventStore.h"
#include "Style/DestructiveStyle.h"
#include "Style/DisplayFormat.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using Column = CaptureSourcesModel::Column;

// Takes the plain int that the model hands out under KindRole. The return after the switch serves
// a number that matches no enumerator, which then looks like a file.
QString kindSymbol(int kind)
{
    switch (static_cast<CaptureSource::Kind>(kind)) {
    case CaptureSource::Kind::file:
        return QStringLiteral("doc");
    case CaptureSource::Kind::sample:
        return QStringLiteral("testtube.2");
    case CaptureSource::Kind::live:
        return QStringLiteral("dot.radiowaves.left.and.right");
    }
    return QStringLiteral("doc");
}

QString timeText(const QVariant& value)
{
    if (value.typeId() != QMetaType::QDateTime)
        return value.toString(); // the dash of an absent time
    // Milliseconds since the epoch name the same instant whatever time zone the QDateTime carries,
    // so the formatter alone decides how it is shown.
    const qint64 millis = value.toDateTime().toMSecsSinceEpoch();
    return DisplayFormat::abbreviatedDateStandardTime(TimePoint(std::chrono::milliseconds(millis)));
}

} // namespace

SourcesView::SourcesView(AppServices& services, QWidget* parent)
    : SourcesView(services, Dialogs::platform(), parent)
{ }

SourcesView::SourcesView(AppServices& services, Dialogs& dialogs, QWidget* parent)
    : ScreenView(parent)
    , m_store(services.store())
    , m_exports(services.exports())
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("sources"));
    setNavigationTitle(QStringLiteral("Capture Files"));
    // The widgets must exist before the first sourcesChanged(), which uses the table, the pages
    // and the divider without checking for null.
    build();
    connect(&m_store, &EventStore::sourcesChanged, this, &SourcesView::sourcesChanged);
    // The signal tells only of later changes; this call brings in the captures that are already
    // open.
    sourcesChanged();
}

SourcesView::~SourcesView() = default;

void SourcesView::build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("sources.pages"));
    outer->addWidget(m_pages);

    auto* empty = new EmptyStateView(Screen::sources, m_store, m_dialogs, m_pages);
    empty->setObjectName(QStringLiteral("sources.empty"));
    // Must be the first page added: sourcesChanged() reaches the empty state as widget(0).
    m_pages->addWidget(empty);

    m_content = new QWidget(m_pages);
    m_content->setObjectName(QStringLiteral("sources.content"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_table = new QTableView(m_content);
    setMainView(m_table);
    buildTable();
    // The table alone has a stretch factor, so it gets all the height that the divider and the
    // detail pane leave.
    m_column->addWidget(m_table, 1);
    m_divider = ScreenParts::divider(m_content);
    m_divider->setObjectName(QStringLiteral("sources.divider"));
    // Last in the column for now; updateDetail() appends the pane, which so lands below the
    // divider.
    m_column->addWidget(m_divider);
    m_pages->addWidget(m_content);
}

void SourcesView::buildTable()
{
    m_table->setObjectName(QStringLiteral("sources.table"));
    // No proxy model sits in between, so a row number from the view can go straight to
    // m_model.source().
    m_table->setModel(&m_model);
    ScreenParts::setUpRowTable(*m_table);
    m_table->setSortingEnabled(false);
    QHeaderView* header = m_table->horizontalHeader();
    header->setObjectName(QStringLiteral("sources.header.columns"));
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);

    installDelegates();
    // No member holds the fitter; sourcesChanged() finds it again through ColumnFitter::of().
    new ColumnFitter(*m_table, columnSpans(CaptureSourcesModel::columns()), Column::file);

    // The selected row, not the current one: focus alone makes a row current
    // without selecting it, and the screen opens with nothing selected. A
    // rebuild finds the selected capture again by id.
    m_selection = std::make_unique<KeepSelection<SourceID>>(*m_table,
        KeepSelection<SourceID>::Hooks{[this](const QModelIndex& index) {
                                           // A row without a capture yields no id, which counts as
                                           // nothing selected.
                                           const CaptureSource* source = m_model.source(index.row());
                                           return source ? std::optional(source->id) : std::nullopt;
                                       },
            [this](const SourceID& id) {
                const int row = m_model.rowOf(id);
                // The id may be gone after a rebuild, as when its capture was removed; the invalid
                // index then says there is no row to select.
                return row >= 0 ? m_model.index(row, 0) : QModelIndex();
            },
            [this] { updateDetail(); }},
        KeepSelection<SourceID>::WhenHidden::keep, KeepSelection<SourceID>::Follows::selection);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A click below the last row gives an invalid index, whose row is -1, and openMenuAt()
        // then shows nothing.
        openMenuAt(m_table->indexAt(at).row(), m_table->viewport()->mapToGlobal(at));
    });
    // The menu key reaches the table itself, at a point that is not in the
    // viewport's coordinates: its menu is the current row's.
    m_table->installEventFilter(this);
}

// Models give values; the delegates give them their looks: the kind's
// symbol, numbers in monospaced digits, times in the locale, integrity in colour.
void SourcesView::installDelegates()
{
    setCellDelegates(*m_table, CaptureSourcesModel::columns());
    cellDelegate(*m_table, Column::file)->symbolOf = [](const QModelIndex& index) {
        return kindSymbol(index.data(CaptureSourcesModel::KindRole).toInt());
    };
    cellDelegate(*m_table, Column::size)->textOf
        = [](const QVariant& value) { return DisplayFormat::fileBytes(value.toLongLong()); };
    cellDelegate(*m_table, Column::events)->textOf
        = [](const QVariant& value) { return DisplayFormat::integer(value.toLongLong()); };
    for (int column : {Column::firstEvent, Column::lastEvent})
        cellDelegate(*m_table, column)->textOf = timeText;
    // One rule for both colour and symbol, so the two cannot disagree. A capture with 0 issues
    // whose file changed on disk is not clean: it gets orange and the triangle.
    const auto clean = [](const QModelIndex& index) {
        return index.data(CaptureSourcesModel::IssueCountRole).toLongLong() == 0
            && !index.data(CaptureSourcesModel::ChangedOnDiskRole).toBool();
    };
    ColumnDelegate* integrity = cellDelegate(*m_table, Column::integrity);
    integrity->colorOf = [clean](const QModelIndex& index, const QPalette& palette) -> std::optional<QColor> {
        return Palette::named(clean(index) ? Palette::Named::green : Palette::Named::orange, palette);
    };
    integrity->symbolOf = [clean](const QModelIndex& index) {
        return clean(index) ? QStringLiteral("checkmark.seal") : QStringLiteral("exclamationmark.triangle");
    };
}

// Handles only the keyboard's menu request. One made with the mouse passes through and arrives by
// customContextMenuRequested instead.
bool SourcesView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (menuEvent->reason() == QContextMenuEvent::Keyboard) {
            const int row = m_table->currentIndex().row();
            // With no current row, -1 becomes 0 here just to have a cell to measure; openMenuAt()
            // still receives -1, so no menu opens.
            const QRect cell = m_table->visualRect(m_model.index(std::max(row, 0), 0));
            openMenuAt(row, m_table->viewport()->mapToGlobal(cell.center()));
            // Consumed even when no menu came up, so that the table doesn't handle the same key
            // press a second time.
            return true;
        }
    }
    return ScreenView::eventFilter(watched, event);
}

void SourcesView::sourcesChanged()
{
    // Other captures: their rows are measured from scratch.
    if (ColumnFitter* fitter = ColumnFitter::of(*m_table))
        fitter->startAfresh();
    // The steps below read the model, not the store, so it has to be refilled before the page is
    // chosen, the pane updated and the files checked.
    m_model.setSources(m_store.sources());
    m_pages->setCurrentWidget(m_model.rowCount() == 0 ? m_pages->widget(0) : m_content);
    updateDetail();
    checkFiles();
}

void SourcesView::showEvent(QShowEvent* event)
{
    ScreenView::showEvent(event);
    // A file can change while the screen is hidden, so each showing compares again and doesn't
    // wait for the list of captures to change.
    checkFiles();
}

// Compares each file's stamp from when it was opened with the disk as it is now. Captures without
// a stamp are left out, and so are never marked as changed.
void SourcesView::checkFiles()
{
    std::vector<std::pair<SourceID, FileStamp>> files;
    for (const CaptureSource& source : m_model.sources())
        if (source.opened)
            files.emplace_back(source.id, *source.opened);
    if (files.empty()) {
        // An earlier check may still be running for captures that are now gone; it is cancelled
        // before the marks are cleared, so that its result doesn't bring them back.
        m_fileCheck.cancel();
        m_model.setChangedOnDisk({});
        return;
    }
    // The job owns its list of ids and stamps and touches neither model nor store; only the second
    // function, which receives the result, does.
    m_fileCheck.start([files = std::move(files)] { return CaptureLoader::changedOnDisk(files); },
        [this](std::set<SourceID> changed) {
            // The set replaces the earlier marks as a whole, and the pane follows because its
            // warning depends on them.
            m_model.setChangedOnDisk(std::move(changed));
            updateDetail();
        });
}

// Called on each change of selection, captures or disk state, so it must be cheap to repeat and
// right in any order. It works out what should be shown now and compares that with the pane in
// place.
void SourcesView::updateDetail()
{
    const std::optional<SourceID> id = selection();
    const CaptureSource* source = m_model.source(id ? m_model.rowOf(*id) : -1);
    const bool changed = source && m_model.changedOnDisk(source->id);
    // Same capture and same changed flag: the pane stays, and with it the reader's scroll position
    // and selected text.
    if (m_detail && source && m_detail->sourceID() == source->id && m_detail->changedOnDisk() == changed)
        return;
    if (m_detail) {
        m_column->removeWidget(m_detail);
        // Losing its parent hides the old pane at once, while deleteLater() puts off its
        // destruction until control is back in the event loop, in case one of its own events led
        // here.
        m_detail->setParent(nullptr);
        m_detail->deleteLater();
        m_detail = nullptr;
    }
    m_divider->setVisible(source != nullptr);
    if (!source)
        return;
    m_detail = new SourceDetail(*source, changed, m_content);
    m_column->addWidget(m_detail);
}

void SourcesView::openMenuAt(int row, const QPoint& global)
{
    const CaptureSource* source = m_model.source(row);
    if (!source)
        return;
    if (QMenu* menu = captureMenu(source->id, m_table))
        menu->popup(global);
}

// Builds the menu without showing it; openMenuAt() does that. Returns null when the store no
// longer has the capture, so callers must check.
QMenu* SourcesView::captureMenu(SourceID id, QWidget* parent)
{
    const CaptureSource* source = nullptr;
    for (const CaptureSource& candidate : m_store.sources()) {
        if (candidate.id == id) {
            source = &candidate;
            break;
        }
    }
    if (!source)
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("sources.menu"));
    // The menu deletes itself once closed, so a pointer to it must not be kept beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (source->path) {
        // Copied into the action, since the record that `source` points to may be gone by the time
        // the action is chosen.
        const QString path = DisplayFormat::fromUtf8(*source->path);
        menu->addAction(QStringLiteral("Reveal in Finder"), this, [this, path] {
            // The hook is looked up when the action runs, so one set after the menu was built
            // still counts.
            if (reveal)
                reveal(path);
            else
                EventContextMenu::revealInFileManager(path);
        });
    }
    menu->addAction(QStringLiteral("Show Events from This Capture"), this, [this, id] { showEventsOf(id); });
    menu->addAction(
        QStringLiteral("Export as eslogger JSON Lines\u2026"), this, [this, id] { exportCapture(id); });
    menu->addSeparator();
    // The table is not touched here; it catches up in sourcesChanged() when the store announces
    // the change.
    DestructiveStyle::mark(
        menu->addAction(QStringLiteral("Remove"), this, [this, id] { m_store.remove(id); }));
    return menu;
}

void SourcesView::showEventsOf(SourceID id)
{
    // Stays empty if the capture has gone since the menu opened.
    QString name;
    for (const CaptureSource& source : m_store.sources()) {
        if (source.id == id) {
            name = DisplayFormat::fromUtf8(source.name);
            break;
        }
    }
    const std::vector<EventID> ids = eventIDsOfSource(m_store.events()->span(), id);
    m_store.showEvents(ids, name); // last: the window may replace this screen
}

void SourcesView::exportCapture(SourceID id)
{
    // The events are fetched by id when the action is chosen, so the export doesn't depend on what
    // the table or the pane shows.
    Actions::exportEventList(
        m_store.sourceEvents(id), m_store.users(), m_exports, Exporter::Format::jsonLines, this, m_dialogs);
}
