#pragma once

#include "Components/KeepSelection.h"
#include "Items/LiveEventModel.h"
#include "Live/LiveMonitor.h"
#include "Model/Ids.h"
#include "Screens/ScreenView.h"
#include "Support/LatestJob.h"

#include <functional>
#include <memory>
#include <optional>

class AppServices;
class EventInspector;
class EventStore;
class EventTableView;
class LiveFindingsList;
class LivePlaceholder;
class QCheckBox;
class QLabel;
class QPushButton;
class QSplitter;
class QStackedWidget;

// The live capture screen: the control bar, the Full Disk Access banner,
// and either the placeholder (while the visible buffer is empty) or the
// live event table beside the live findings, with the event inspector on
// the trailing side while an event is selected. The screen keeps only its
// view state (selection, search, platform toggle, probe result); the rest
// is the live monitor's. GUI thread.
class LiveView : public ScreenView {
    Q_OBJECT

public:
    // Whether the application may read the privacy databases: true, false,
    // or undecided. Runs on a worker.
    using AccessProbe = std::function<std::optional<bool>()>;

    // Null `probe`: ESSystemStatus::hasFullDiskAccess.
    explicit LiveView(AppServices& services, AccessProbe probe = {}, QWidget* parent = nullptr);
    ~LiveView() override;

    // The URL of the Full Disk Access pane of System Settings.
    static QString fullDiskAccessSettingsURL();
    // The banner shows exactly when the probe said no and no capture runs or starts.
    static bool showsBanner(std::optional<bool> fullDiskAccess, LiveMonitor::State::Kind state);
    // The buffer the table, the inspector and the placeholder read: the
    // frozen copy while paused, else the live buffer.
    static LiveEventsPtr visibleBuffer(const LiveMonitor& live);

    std::optional<EventID> selection() const { return m_selection->id(); }
    // Selects an event by id (none clears), whether or not a row shows it.
    void setSelection(std::optional<EventID> id);
    bool hidePlatform() const { return m_hidePlatform; }
    std::optional<bool> fullDiskAccess() const { return m_fullDiskAccess; }

    LiveEventModel& model() { return m_model; }
    EventTableView* table() const { return m_table; }
    EventInspector* inspector() const { return m_inspector; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildControlBar();
    QWidget* buildBanner();
    QWidget* buildUnreadableBanner();
    QWidget* buildTablePane();
    QWidget* buildFindingsPane();
    QWidget* buildInspectorColumn();
    void connectMonitor();
    void probeAccess();
    void startCapture();
    void stopCapture();
    void openPicker();
    void rebuildRows();
    void bufferChanged();
    void updateControls();
    void updateStatistics();
    void updateBody();
    void updateFindings();
    void updateAnalysisError();
    void updateInspector();
    void applyLook();

    AppServices& m_services;
    LiveMonitor& m_live;
    EventStore& m_store;
    AccessProbe m_probe;
    // A probe that fails leaves the access unknown.
    LatestJob<std::optional<bool>> m_access{this, logFailure(QStringLiteral("check for Full Disk Access"))};
    LiveEventModel m_model;

    // The screen's selection, whether or not a row shows it.
    std::unique_ptr<KeepSelection<EventID>> m_selection;
    bool m_hidePlatform = false;
    QString m_search;
    std::optional<bool> m_fullDiskAccess;
    bool m_applying = false;

    QPushButton* m_start = nullptr;
    QWidget* m_starting = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_types = nullptr;
    QCheckBox* m_hide = nullptr;
    QWidget* m_statistics = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_rate = nullptr;
    QLabel* m_bytes = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_analyse = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerSymbol = nullptr;
    QWidget* m_unreadable = nullptr;
    QLabel* m_unreadableSymbol = nullptr;
    QLabel* m_unreadableText = nullptr;
    QStackedWidget* m_body = nullptr;
    LivePlaceholder* m_placeholder = nullptr;
    QSplitter* m_split = nullptr;
    EventTableView* m_table = nullptr;
    LiveFindingsList* m_findings = nullptr;
    QLabel* m_analysisError = nullptr;
    QSplitter* m_outer = nullptr;
    QWidget* m_inspectorColumn = nullptr;
    EventInspector* m_inspector = nullptr;
};
