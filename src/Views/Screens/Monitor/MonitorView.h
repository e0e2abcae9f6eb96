#pragma once

#include "Alerts/MonitorAlert.h"
#include "Components/KeepSelection.h"
#include "Items/AlertTableModel.h"
#include "Screens/Monitor/AlertDetail.h"
#include "Screens/ScreenView.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_set>

class AlertCenter;
class AlertingCard;
class AppServices;
class BackgroundCard;
class ContentUnavailable;
class Dialogs;
class LiveMonitor;
class MonitorStatusCard;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class InspectorPane;
class QTableView;
class QToolButton;

// The "Background Monitor" screen: the status, alerting and background cards
// above the alert history, and the selected alert's detail in the inspector.
//
// The screen's set of selected ids is the truth. A user change of the table's
// selection replaces it; a change of the alert list resets the table and
// restores the table's selection from the set without writing it back. An
// alert is acknowledged exactly when the set changes to that one id. The
// screen takes `AlertCenter::selectedAlertID` when it is built and whenever
// it changes, and clears it. GUI thread.
class MonitorView : public ScreenView {
    Q_OBJECT

public:
    explicit MonitorView(AppServices& services, QWidget* parent = nullptr);
    MonitorView(AppServices& services, Dialogs& dialogs, QWidget* parent = nullptr);
    ~MonitorView() override;

    static constexpr const char* kExportName = "quessabrin-alerts.json";

    const std::unordered_set<Uuid>& selection() const { return m_selection->ids(); }
    // Replaces the selection (as a user's choice would) and shows it.
    void setSelection(std::unordered_set<Uuid> ids);
    void setShowUnacknowledgedOnly(bool on);

    AlertTableModel& model() { return m_model; }
    QTableView* table() const { return m_table; }
    // The shown detail, null while the empty state is shown.
    AlertDetail* detail() const;

    // The ids the row menu of `row` acts on: the selection when it holds the
    // row's alert, else that alert alone; empty for no row.
    std::unordered_set<Uuid> menuTargets(int row) const;
    // The row menu for `row`; null when no alert is there.
    QMenu* rowMenu(int row, QWidget* parent);

    // The history actions.
    void acknowledge(const std::unordered_set<Uuid>& ids);
    void copySummary(const std::unordered_set<Uuid>& ids) const;
    void deleteAlerts(const std::unordered_set<Uuid>& ids);
    void deleteSelected();
    void clearHistory();
    // Asks where to save, then writes every alert there on a worker.
    void exportJSON();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // An export ended: written, or failed with its reason shown.
    void exportFinished(bool written);

private:
    void build();
    QWidget* buildSettings();
    QWidget* buildHistory();
    QWidget* buildHistoryHeader(QWidget* parent);
    void buildTable(QWidget* parent);
    void reload();
    void selectionChanged();
    void updatePane();
    void updateHeader();
    void takeSelectedAlertID();
    void showLastError();
    void openMenuAt(int row, const QPoint& global);
    void writeExport(const QString& path);
    const MonitorAlert* alertByID(const Uuid& id) const;

    AppServices& m_services;
    LiveMonitor& m_live;
    AlertCenter& m_alerts;
    Dialogs& m_dialogs;
    AlertTableModel m_model;
    // The set is the truth: the table only shows it; ids under "New only"
    // stay selected while their rows are gone.
    std::unique_ptr<KeepSelection<Uuid>> m_selection;
    bool m_unacknowledgedOnly = false;

    QLabel* m_count = nullptr;
    QCheckBox* m_newOnly = nullptr;
    QPushButton* m_acknowledgeAll = nullptr;
    QToolButton* m_overflow = nullptr;
    QAction* m_deleteSelected = nullptr;
    QTableView* m_table = nullptr;
    ContentUnavailable* m_overlay = nullptr;
    InspectorPane* m_inspector = nullptr;
    QPointer<QMessageBox> m_errorBox;
};
