#pragma once

#include "Analysis/ReferenceQuery.h"
#include "Items/ReferenceModels.h"
#include "Screens/ScreenView.h"
#include "Support/LatestJob.h"

#include <QString>

#include <optional>

class AppServices;
class EventStore;
class QStackedWidget;
class QTabBar;
class QTableView;
class ReferenceSigningPage;

// The "Reference" screen: the catalogue of event types (with whether this
// machine's eslogger lists each and how many of each the loaded captures
// hold), the detection rules, the command rules and the code-signing terms,
// one section at a time, narrowed by the toolbar's search. Read-only: it
// reads the store's statistics and changes no model. GUI thread.
class ReferenceView : public ScreenView {
    Q_OBJECT

public:
    using Tab = ReferenceQuery::Tab;

    // The tab whose title equals `title` exactly; none otherwise.
    static std::optional<Tab> tabFromRaw(const QString& title);

    // Starts the eslogger listing on a worker; until it answers, support is
    // undetermined.
    explicit ReferenceView(AppServices& services, QWidget* parent = nullptr);
    ~ReferenceView() override;

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    // The shown section's table (or the signing terms' page).
    QWidget* mainView() const override;

    EventTypesModel& eventTypes() { return m_eventTypes; }
    EventRulesModel& eventRules() { return m_eventRules; }
    CommandRulesModel& commandRules() { return m_commandRules; }
    ReferenceSigningPage& signingPage() { return *m_signing; }
    // The eslogger listing has answered (possibly with nothing).
    bool listingDone() const { return m_listingDone; }

private:
    void build();
    QWidget* buildTabBar();
    QTableView* buildEventTypes();
    QTableView* buildEventRules();
    QTableView* buildCommandRules();
    QWidget* buildSigning();
    void applySearch();
    void listSupportedTypes(const QString& eslogger);

    EventStore& m_store;
    Tab m_tab = Tab::events;
    bool m_listingDone = false;
    // A listing that fails ends it, every type shown as not known.
    LatestJob<QStringList> m_listing{this, [this](const JobFailure& failure) {
                                         logFailure(QStringLiteral("list eslogger's event types"))(failure);
                                         m_listingDone = true;
                                     }};
    EventTypesModel m_eventTypes;
    EventRulesModel m_eventRules;
    CommandRulesModel m_commandRules;

    QTabBar* m_tabBar = nullptr;
    QStackedWidget* m_pages = nullptr;
    ReferenceSigningPage* m_signing = nullptr;
};
