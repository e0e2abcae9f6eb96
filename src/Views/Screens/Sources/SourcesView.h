#pragma once

#include "Components/KeepSelection.h"
#include "Items/CaptureSourcesModel.h"
#include "Model/Ids.h"
#include "Screens/ScreenView.h"
#include "Screens/Sources/SourceDetail.h"
#include "Support/LatestJob.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class AppServices;
class ExportJobs;
class Dialogs;
class EventStore;
class QMenu;
class QStackedWidget;
class QTableView;
class QVBoxLayout;

// The "Capture Files" screen: every loaded capture in the store's order, with
// its integrity, a detail pane for the selected one and per-capture actions.
// The selection is a capture id: it survives the table's rebuilds and
// outlives the capture's removal (the pane then goes). Nothing loaded: the
// welcome page alone. GUI thread.
class SourcesView : public ScreenView {
    Q_OBJECT

public:
    explicit SourcesView(AppServices& services, QWidget* parent = nullptr);
    // `dialogs` answers the export's save chooser and shows its failure.
    SourcesView(AppServices& services, Dialogs& dialogs, QWidget* parent = nullptr);
    ~SourcesView() override;

    CaptureSourcesModel& model() { return m_model; }
    std::optional<SourceID> selection() const { return m_selection ? m_selection->id() : std::nullopt; }
    // The pane shown now; null when no present capture is selected.
    SourceDetail* detail() const { return m_detail; }

    // The menu of the capture with `id`: null when no capture has it. Its
    // actions run after it closes, in this screen's context.
    QMenu* captureMenu(SourceID id, QWidget* parent);

    // How "Reveal in Finder" shows a file; tests replace it.
    std::function<void(const QString& path)> reveal;

    // Looks again whether the captures' files changed on disk since they
    // were opened, on a worker; the table and the pane follow when it is done.
    void checkFiles();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void buildTable();
    void installDelegates();
    void sourcesChanged();
    void updateDetail();
    void openMenuAt(int row, const QPoint& global);
    void showEventsOf(SourceID id);
    void exportCapture(SourceID id);

    EventStore& m_store;
    ExportJobs& m_exports;
    Dialogs& m_dialogs;
    CaptureSourcesModel m_model;
    std::unique_ptr<KeepSelection<SourceID>> m_selection;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QTableView* m_table = nullptr;
    QWidget* m_divider = nullptr;
    QPointer<SourceDetail> m_detail;
    // Which captures changed on disk since they were read; a check that fails
    // leaves the column as it was.
    LatestJob<std::set<SourceID>> m_fileCheck{
        this, logFailure(QStringLiteral("check the capture files on disk"))};
};
