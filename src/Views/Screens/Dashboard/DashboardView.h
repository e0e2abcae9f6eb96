#pragma once

#include "Model/Ids.h"
#include "Model/Screen.h"
#include "Screens/Dashboard/DashboardContent.h"
#include "Screens/ScreenView.h"
#include "Support/LatestJob.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ActivityChart;
class AppServices;
class BarList;
class CategoriesCardContent;
class EventMiniList;
class EventStore;
class FindingsCardContent;
class QLabel;
class QVBoxLayout;
class QWidget;
class StatTile;

// The "Overview" screen: a scrolling page of the header, six tiles, the
// activity chart, the findings, category, background-item and privacy
// cards, and the top lists. It keeps nothing of its own but the chart's
// hovered bucket: everything is read from the store on each refresh, and
// every click navigates through the store. GUI thread only.
class DashboardView : public ScreenView {
    Q_OBJECT

public:
    explicit DashboardView(AppServices& services, QWidget* parent = nullptr);
    ~DashboardView() override;

    // Reads the store now; store signals ask for it once per event-loop turn.
    void refresh();

private:
    void build();
    QWidget* buildTiles();
    QWidget* buildTopLists(QVBoxLayout* page);
    void scheduleRefresh();
    void showSignerRow(const CountItem& row);
    void showTeamRow(const CountItem& row);
    // Lists the ids `collect` finds in the published events, on a worker,
    // under `label`; a newer drill-down or a destroyed screen drops it.
    void showCollected(
        std::function<std::vector<EventID>(std::span<const ESEvent* const>)> collect, const QString& label);
    void setScreen(Screen screen);

    EventStore& m_store;
    bool m_refreshQueued = false;
    LatestJob<std::vector<EventID>> m_drillDown{
        this, logFailure(QStringLiteral("collect the events to show"))};

    QLabel* m_spanLine = nullptr;
    std::array<StatTile*, 6> m_tiles{};
    ActivityChart* m_chart = nullptr;
    QLabel* m_chartCaption = nullptr;
    FindingsCardContent* m_findings = nullptr;
    CategoriesCardContent* m_categories = nullptr;
    EventMiniList* m_persistence = nullptr;
    EventMiniList* m_privacy = nullptr;
    BarList* m_topTypes = nullptr;
    BarList* m_topProcesses = nullptr;
    BarList* m_signers = nullptr;
    QWidget* m_teamsBlock = nullptr;
    BarList* m_teams = nullptr;
    BarList* m_writeDirs = nullptr;
    BarList* m_users = nullptr;
    BarList* m_remotes = nullptr;
};
