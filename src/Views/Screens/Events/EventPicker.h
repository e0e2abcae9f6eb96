#pragma once

#include "ES/ESCatalog.h"
#include "Support/LatestJob.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class LiveMonitor;
class QCheckBox;
class QLabel;
class QPushButton;

// The sheet in which the user picks the event types a live capture
// subscribes to: one checkbox per catalogued type, grouped by category,
// and the presets. Every tick changes the monitor's choice at once (there
// is no cancel). Each time it opens it asks the capture's eslogger which
// types this machine supports; unsupported types cannot be ticked and
// presets keep only supported types. While that set is unknown (not yet
// answered, or eslogger could not tell) nothing is restricted. GUI thread.
class EventPicker : public QDialog {
    Q_OBJECT

public:
    // The supported types, asked on a worker. Null: the monitor's eslogger
    // with its timeout.
    using Listing = std::function<QStringList()>;

    explicit EventPicker(LiveMonitor& live, QWidget* parent = nullptr, Listing listing = {});
    ~EventPicker() override;

    // What a preset selects: its types that `supported` holds, or all of
    // them while `supported` is empty.
    static QSet<QString> presetChoice(ESPreset preset, const QSet<QString>& supported);

    QSet<QString> supported() const { return m_supported; }
    // Applies a listing's answer (also used by tests).
    void setSupported(const QSet<QString>& supported);
    void applyPreset(ESPreset preset);

    QCheckBox* checkBox(const QString& name) const { return m_boxes.value(name); }
    QPushButton* presetsButton() const { return m_presets; }

private:
    QWidget* buildGrid();
    void startListing();
    void updateBoxes();

    LiveMonitor& m_live;
    Listing m_listing;
    // A listing that fails leaves every box enabled.
    LatestJob<QStringList> m_listingJob{this, logFailure(QStringLiteral("list eslogger's event types"))};
    QSet<QString> m_supported;
    QHash<QString, QCheckBox*> m_boxes;
    QPushButton* m_presets = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_done = nullptr;
};
