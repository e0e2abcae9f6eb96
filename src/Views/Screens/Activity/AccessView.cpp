/*
 * Fills the shared activity screen with access events: it supplies the texts, columns and two
 * controls, and turns their state into an AccessActivity query. A change of input makes the base
 * class call makeJob, which copies that query into a job for a worker; the job hands rows, and
 * cards when asked for, back to the base class to show. A click on a card row comes back through
 * cardRowSelected and becomes the new search text.
 */
#include "Screens/Activity/AccessView.h"

#include <QCheckBox>
#include <QComboBox>

#include <algorithm>

namespace {

ActivityScreen::Content accessContent()
{
    ActivityScreen::Content content;
    content.name = QStringLiteral("access");
    content.title = QStringLiteral("Access & Privilege");
    content.searchPrompt = QStringLiteral("User, address, command\u2026");
    // The order is a contract: makeJob fills the cards in this order, and cardRowSelected takes
    // index 0 to be the failures by origin. The third card is not clickable, so its keys never
    // reach the search.
    content.cards = {{
        {QStringLiteral("Failures by origin"), QStringLiteral("xmark.octagon"), Palette::Named::red, true,
            true},
        {QStringLiteral("Accounts"), QStringLiteral("person.crop.circle"), Palette::Named::teal, false, true},
        {QStringLiteral("Activity"), QStringLiteral("square.stack.3d.up"), Palette::Named::indigo, false,
            false},
    }};
    content.columns = AccessView::columns();
    content.emptySymbol = QStringLiteral("person.badge.key");
    content.emptyTitle = QStringLiteral("No access events");
    content.emptyDescription = QStringLiteral(
        "Capture authentication, openssh_login, sudo, od_* and tcc_modify events to see them here.");
    content.drillDownLabel = QStringLiteral("access event");
    return content;
}

} // namespace

std::vector<EventColumn> AccessView::columns()
{
    using EventSort::Key;
    // "User", "Target" and "Source" do not sort; "Process" sorts by the
    // acting process's name, also where it shows the instigator's.
    return {
        eventColumn("Time", 110, 140, Key::time, EventCell::time),
        eventColumn("Event", 110, 160, Key::type, EventCell::event),
        eventColumn("Result", 40, 50, Key::result, EventCell::outcome),
        eventColumn("User", 60, 90, std::nullopt, EventCell::account),
        eventColumn("Target", 60, 110, std::nullopt, EventCell::target),
        eventColumn("Source", 60, 110, std::nullopt, EventCell::source),
        eventColumn("Process", 80, 120, Key::process, EventCell::actor),
        eventColumn("Details", 200, 420, Key::detail, EventCell::details),
    };
}

AccessView::AccessView(AppServices& services, QWidget* parent)
    : ActivityScreen(services, accessContent(), parent)
{
    // Set before the first recompute. That pass still computes the cards, because they start out
    // stale; later changes of kind, toggle or search skip them until the store's events change.
    setCardsFollowEventsOnly(true);
    QStringList titles;
    for (const AccessActivity::Kind kind : AccessActivity::kAllKinds) {
        const std::string_view title = AccessActivity::title(kind);
        titles << QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    }
    // The titles were added in kAllKinds order, so query() can use the picker's index directly as
    // an index into that array.
    m_kind = addPicker(QStringLiteral("Show"), titles, 300, QStringLiteral("access.kind"));
    m_failuresOnly = addToggle(QStringLiteral("Failures only"), false, QStringLiteral("access.failuresOnly"));
    // The first pass starts here and not in the base constructor, where makeJob is still pure
    // virtual. Both controls must exist by now, since query() reads them.
    recompute();
}

AccessActivity::Query AccessView::query() const
{
    AccessActivity::Query query;
    // A combo box without a choice reports -1; the clamp turns that into the first kind instead of
    // a huge unsigned index.
    query.kind = AccessActivity::kAllKinds[static_cast<std::size_t>(std::max(0, m_kind->currentIndex()))];
    query.failuresOnly = m_failuresOnly->isChecked();
    query.search = searchText().toStdString();
    return query;
}

ActivityScreen::Job AccessView::makeJob(bool withCards) const
{
    // The query is copied here on the GUI thread, so the worker never touches the widgets. The
    // resolver is held by pointer and must outlive the pass.
    return [query = query(), users = &users(), workers = workers(), withCards](
               std::span<const ESEvent* const> events,
               const std::atomic<bool>* cancelled) -> std::optional<Pass> {
        std::optional<AccessActivity::Result> result
            = AccessActivity::run(events, query, *users, withCards, cancelled, workers);
        if (!result)
            return std::nullopt;
        Pass pass{std::move(result->rows), std::nullopt};
        // Absent cards stay absent in the pass, which tells apply to leave the shown ones alone;
        // empty lists would clear them.
        if (result->cards)
            pass.cards = Cards{std::move(result->cards->failuresByOrigin), std::move(result->cards->accounts),
                std::move(result->cards->activity)};
        return pass;
    };
}

void AccessView::cardRowSelected(std::size_t card, const CountItem& item)
{
    // "local" stands for failures without an address: nothing to search for.
    const bool local = card == 0 && item.key == "local";
    setSearchText(local ? QString() : QString::fromStdString(item.key));
}
