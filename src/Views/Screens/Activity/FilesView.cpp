/*
 * Fills the shared activity screen with file events: it supplies the texts, columns, an operation
 * picker and a cache toggle, and turns their state into a FileActivity query. The base class calls
 * makeJob on each change of input, and the job returns rows and cards together from one run on a
 * worker. A click on a directory or process puts its key into the search, which starts the next
 * pass.
 */
#include "Screens/Activity/FilesView.h"

#include "Services/AppServices.h"
#include "Store/EventStore.h"

#include <QCheckBox>
#include <QComboBox>

namespace {

ActivityScreen::Content filesContent()
{
    ActivityScreen::Content content;
    content.name = QStringLiteral("files");
    content.title = QStringLiteral("File Activity");
    content.searchPrompt = QStringLiteral("Path or process\u2026");
    // The order must match the Cards built in makeJob: directories, processes, operations. The
    // last card is not clickable, because its keys are no use as search text.
    content.cards = {{
        {QStringLiteral("Directories"), QStringLiteral("folder"), Palette::Named::blue, true, true},
        {QStringLiteral("By process"), QStringLiteral("terminal"), Palette::Named::purple, true, true},
        {QStringLiteral("Operations"), QStringLiteral("square.stack.3d.up"), Palette::Named::teal, false,
            false},
    }};
    content.columns = FilesView::columns();
    content.emptySymbol = QStringLiteral("doc");
    content.emptyTitle = QStringLiteral("No file activity");
    content.emptyDescription
        = QStringLiteral("Capture file events (create, rename, unlink, write\u2026) to see them here.");
    content.drillDownLabel = QStringLiteral("file event");
    return content;
}

} // namespace

std::vector<EventColumn> FilesView::columns()
{
    using EventSort::Key;
    // Unlike the access screen's table, each column here has a sort key; "Path" sorts by the
    // event's detail.
    return {
        eventColumn("Time", 110, 140, Key::time, EventCell::time),
        eventColumn("Operation", 70, 110, Key::type, EventCell::operation),
        eventColumn("Process", 80, 130, Key::process, EventCell::process),
        eventColumn("PID", 40, 55, Key::pid, EventCell::pid),
        eventColumn("User", 50, 70, Key::user, EventCell::user),
        eventColumn("Path", 240, 520, Key::detail, EventCell::path),
    };
}

FilesView::FilesView(AppServices& services, QWidget* parent)
    : ActivityScreen(services, filesContent(), parent)
{
    QStringList titles;
    for (const FileActivity::Operation operation : FileActivity::kAllOperations) {
        const std::string_view title = FileActivity::title(operation);
        titles << QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    }
    // Titles follow kAllOperations, so the picker's index is also the index query() uses in that
    // array.
    m_operation = addPicker(QStringLiteral("Operation"), titles, 280, QStringLiteral("files.operation"));
    // Checked from the start, so the first pass already leaves out caches and build output.
    m_hideCaches = addToggle(
        QStringLiteral("Hide caches, temp folders & build output"), true, QStringLiteral("files.hideCaches"));
    // Last, because the pass reads both controls through query(), and makeJob can be called only
    // once the base class is complete.
    recompute();
}

FileActivity::Query FilesView::query() const
{
    FileActivity::Query query;
    // The clamp maps the -1 of a picker without a choice to the first operation; cast directly, it
    // would index far outside the array.
    query.operation
        = FileActivity::kAllOperations[static_cast<std::size_t>(std::max(0, m_operation->currentIndex()))];
    query.hideCaches = m_hideCaches->isChecked();
    query.search = searchText().toStdString();
    return query;
}

// The flag is ignored: this screen never calls setCardsFollowEventsOnly, so the base class asks
// for cards on every pass. They have to be recomputed, since the query behind them changes with
// the controls.
ActivityScreen::Job FilesView::makeJob(bool) const
{
    // Query and worker count are copied on the GUI thread; the resolver is borrowed by pointer for
    // as long as the pass runs.
    return [query = query(), users = &users(), workers = workers()](std::span<const ESEvent* const> events,
               const std::atomic<bool>* cancelled) -> std::optional<Pass> {
        std::optional<FileActivity::Result> result
            = FileActivity::run(events, query, *users, cancelled, workers);
        // An empty result means the run was cancelled, which is different from a run that found no
        // rows.
        if (!result)
            return std::nullopt;
        return Pass{std::move(result->rows),
            Cards{
                std::move(result->directories), std::move(result->processes), std::move(result->operations)}};
    };
}

void FilesView::cardRowSelected(std::size_t, const CountItem& item)
{
    // Both clickable cards search for their key: a folder, a full executable path.
    setSearchText(QString::fromStdString(item.key));
}
