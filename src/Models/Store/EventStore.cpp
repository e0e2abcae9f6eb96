/*
 * Keeps the state the screens read and announces its changes. The setters compare first and emit
 * only when the value differs, after the member holds the new one, so a slot that calls the getter
 * sees it. A filter change passes through scheduleFilter() to the runner, which takes its inputs
 * from filterInputs() and hands its matches to publishFiltered(). Lookups answer from the
 * published analysis alone.
 */
#include "Store/EventStore.h"

#include "ES/UserResolver.h"
#include "Items/ItemText.h"
#include "Store/CaptureLoader.h"

#include <utility>

namespace {

using CaptureLoader::displayName;
using ItemText::fromUtf8;

} // namespace

EventStore::EventStore(QObject* parent)
    : EventStore(UserResolver::shared(), parent)
{ }

// Both the analysis and the filtered list start from the empty analysis, so the getters that
// dereference them work before anything is loaded.
EventStore::EventStore(UserResolver& users, QObject* parent)
    : QObject(parent)
    , m_analysis(emptyStoreAnalysis())
    , m_filtered(emptyStoreAnalysis()->events)
    , m_users(users)
    , m_filterRunner([this] { return filterInputs(); }, users)
{
    // The list is published before the flag drops, so whoever reacts to the end of filtering
    // already finds the new matches.
    connect(&m_filterRunner, &FilterRunner::matched, this, [this](const EventListPtr& list) {
        publishFiltered(list);
        setIsFiltering(false);
    });
    // The previous matches stay on show, but the flag has to drop here too, or the store would
    // seem to be filtering until a later run ends.
    connect(&m_filterRunner, &FilterRunner::failed, this, [this](const JobFailure& failure) {
        reportError(failure.sentence(QStringLiteral("filter the events")));
        setIsFiltering(false);
    });
}

EventStore::~EventStore()
{
    // Quitting never waits on a read: a waiting one sees its token within
    // its poll interval. A parse or rebuild that runs is finished.
    if (m_open)
        m_open->cancel();
    m_filterRunner.cancel();
}

// ---- Observable fields ----

void EventStore::setScreen(Screen screen)
{
    if (screen == m_screen)
        return;
    m_screen = screen;
    emit screenChanged();
}

void EventStore::setLastError(std::optional<QString> error)
{
    // Cleared even when the value is unchanged; otherwise the next reportError() would bring back
    // lines this call meant to replace.
    m_operationErrors.clear();
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

void EventStore::reportError(const QString& error)
{
    // Lines add up within one operation: after failures A and B lastError reads "A", then "A\nB".
    // startNext() empties the list but not lastError, so an old message stays until another report
    // or setLastError() replaces it.
    m_operationErrors.append(error);
    const QString all = m_operationErrors.join(QLatin1Char('\n'));
    if (all == m_lastError)
        return;
    // Set directly, since setLastError() would clear the lines just collected.
    m_lastError = all;
    emit lastErrorChanged();
}

void EventStore::setSelectedEventID(std::optional<EventID> id)
{
    if (id == m_selectedEventID)
        return;
    m_selectedEventID = id;
    emit selectedEventIDChanged();
}

void EventStore::setFilter(EventFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = std::move(filter);
    emit filterChanged();
    scheduleFilter(false);
}

void EventStore::setIsLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void EventStore::setLoadingMessage(const QString& message)
{
    if (message == m_loadingMessage)
        return;
    m_loadingMessage = message;
    emit loadingMessageChanged();
}

void EventStore::setIsFiltering(bool filtering)
{
    if (filtering == m_isFiltering)
        return;
    m_isFiltering = filtering;
    emit isFilteringChanged();
}

EventSnapshot EventStore::rawEvents(SourceID source) const
{
    auto it = m_rawBySource.find(source);
    return it == m_rawBySource.end() ? nullptr : it->second.events;
}

EventListPtr EventStore::sourceEvents(SourceID source) const
{
    EventSnapshot snapshot = rawEvents(source);
    if (!snapshot)
        return emptyStoreAnalysis()->events;
    auto list = std::make_shared<EventList>();
    list->events.reserve(snapshot->size());
    // The list stores addresses into the snapshot, and taking the snapshot along below keeps them
    // valid after the store drops the capture. The move has to come after this loop, as it leaves
    // `snapshot` null.
    for (const ESEvent& event : *snapshot)
        list->events.push_back(&event);
    list->snapshots.emplace_back(source, std::move(snapshot));
    return list;
}

// ---- Filtering ----

void EventStore::scheduleFilter(bool immediate)
{
    // Raised before the wait begins, so the time spent on the debounce already counts as
    // filtering.
    setIsFiltering(true);
    m_filterRunner.schedule(immediate ? 0 : kFilterDebounceMs);
}

FilterRunner::Inputs EventStore::filterInputs() const
{
    return {m_analysis->events, m_filter, m_analysis->processIDByKey};
}

void EventStore::publishFiltered(EventListPtr list)
{
    // The exchange puts the new list in place before the old one is given away, so m_filtered is
    // never null in between.
    destroyInBackground(std::exchange(m_filtered, std::move(list)));
    emit filteredChanged();
}

// ---- Drill-down and lookups ----

void EventStore::showEvents(EventFilter filter)
{
    setFilter(std::move(filter));
    setScreen(Screen::events);
}

void EventStore::showEvents(const std::vector<EventID>& ids, const QString& label)
{
    EventFilter filter;
    // Empty `ids` still set this field, to an empty set, which is not the same as leaving it
    // unset. The selection is then cleared below.
    filter.eventIDs.emplace(ids.begin(), ids.end());
    filter.label = label.toStdString();
    showEvents(std::move(filter));
    setSelectedEventID(ids.empty() ? std::nullopt : std::optional(ids.front()));
}

void EventStore::showProcessEvents(const ProcessNode& node)
{
    EventFilter filter;
    filter.processID = node.id;
    // An image of /usr/bin/curl with pid 501 gives the label "curl (pid 501)".
    filter.label = (displayName(fromUtf8(node.image)) + QStringLiteral(" (pid ")
        + QString::number(node.key.pid) + QStringLiteral(")"))
                       .toStdString();
    showEvents(std::move(filter));
}

const ESEvent* EventStore::event(EventID id) const
{
    auto it = m_analysis->indexByID.find(id);
    // The index holds positions in the event list of the same analysis. Both are replaced
    // together, so a position must not be kept across a rebuild.
    return it == m_analysis->indexByID.end() ? nullptr : m_analysis->events->events[it->second];
}

std::shared_ptr<const ESEvent> EventStore::sharedEvent(EventID id) const
{
    const ESEvent* found = event(id);
    if (!found)
        return nullptr;
    // This constructor points at the event but shares ownership of the list, whose snapshots own
    // the event. The event is never deleted by itself.
    return std::shared_ptr<const ESEvent>(m_analysis->events, found);
}

const ProcessNode* EventStore::process(ProcessNodeID id) const
{
    return findByID(m_analysis->processes, id);
}
