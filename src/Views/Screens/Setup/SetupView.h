#pragma once

#include "ES/ESCatalog.h"
#include "Live/ESSystemStatus.h"
#include "Screens/ScreenView.h"
#include "Support/LatestJob.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

class AppServices;
class CodeBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class SymbolLabel;

// The "ES Setup" screen: whether this machine is ready for live capture (the
// readiness checks, run on a worker when the screen is first shown and again
// on "Re-check"), what Full Disk Access means, how live capture works, and a
// terminal command for running eslogger by hand. It reads no model and
// changes nothing but the clipboard. GUI thread.
class SetupView : public ScreenView {
    Q_OBJECT

public:
    explicit SetupView(AppServices& services, QWidget* parent = nullptr);
    // The readiness checks look where `tools` point (tests: stand-ins).
    SetupView(AppServices& services, ESSystemStatus::Tools tools, QWidget* parent = nullptr);
    ~SetupView() override;

    static const QUrl& fullDiskAccessSettings();
    // From a word-wrapped label's top to its first line's baseline, laid out
    // as the label lays out its text (rich or Markdown: the tallest face of
    // the first line counts) for the width it has.
    static double firstBaseline(const QLabel& label);

    // The last check's result; absent until one has finished.
    const std::optional<ESSystemStatus>& status() const { return m_status; }
    // Where the next check looks.
    void setTools(ESSystemStatus::Tools tools) { m_tools = std::move(tools); }

    // A new check; the newest one started wins, whenever the others finish.
    void recheck();
    // The command for the current preset, fields and readiness result.
    QString command() const;
    // "Copy Command": the command alone on the clipboard.
    void copyCommand() const;

    // How the buttons open the settings pane and reveal this program; tests replace them.
    std::function<void(const QUrl&)> openURL;
    std::function<void(const QString& path)> reveal;

signals:
    // A check ended; `applied` is false when a newer one had been started.
    void checkFinished(bool applied);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildStatusCard(QWidget* parent);
    QWidget* buildAccessCard(QWidget* parent);
    QWidget* buildLiveCard(QWidget* parent);
    QWidget* buildCommandCard(QWidget* parent);
    QWidget* buildNotesCard(QWidget* parent);
    void apply(ESSystemStatus status, const QString& eslogger);
    void updateCommand();

    ESSystemStatus::Tools m_tools;
    std::optional<ESSystemStatus> m_status;
    // A check that fails keeps the rows as they were; checkFinished(false) tells of it.
    LatestJob<ESSystemStatus> m_check{
        this, logFailure(QStringLiteral("check this machine for live capture"))};
    bool m_checkedOnce = false;
    ESPreset m_preset = ESPreset::essentials;

    QStackedWidget* m_statusPages = nullptr;
    SymbolLabel* m_esloggerRow = nullptr;
    SymbolLabel* m_typesRow = nullptr;
    SymbolLabel* m_accessRow = nullptr;
    SymbolLabel* m_sipRow = nullptr;
    SymbolLabel* m_adhocNote = nullptr;
    SymbolLabel* m_locationNote = nullptr;
    QComboBox* m_presetPicker = nullptr;
    QLabel* m_presetDescription = nullptr;
    QLineEdit* m_outputField = nullptr;
    QLineEdit* m_selectField = nullptr;
    CodeBox* m_commandBox = nullptr;
};
