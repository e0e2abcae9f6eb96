#pragma once

#include "Alerts/MonitorAlert.h"

#include <QScrollArea>

// The inspector pane of one stored alert: its kind, rule, summary,
// explanation, facts, technique link and evidence, every text selectable.
// Holds a copy of the alert and changes no model; built afresh for each
// alert. GUI thread.
class AlertDetail : public QScrollArea {
    Q_OBJECT

public:
    explicit AlertDetail(MonitorAlert alert, QWidget* parent = nullptr);

    const MonitorAlert& alert() const { return m_alert; }
    // "Copy Summary": the summary alone on the clipboard.
    void copySummary() const;
    // "Copy": every evidence line, a blank line between two.
    void copyEvidence() const;

private:
    void build();
    QWidget* kindMarker(QWidget* parent);
    QWidget* evidenceHeading(QWidget* parent);

    MonitorAlert m_alert;
};
