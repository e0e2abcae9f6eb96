#pragma once

#include "Alerts/MonitorAlert.h"

#include <QWidget>

#include <functional>

class AlertRow;
class AppServices;
class BadgeWidget;
class MonitorStatusLine;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The tray popup's content, 360 wide: whether background monitoring runs,
// start or stop, the alert threshold, the six newest alerts (a click asks the
// monitor screen to select one, and acknowledges nothing here), and the way
// to the main window, its monitor screen and out. Every action that leads
// elsewhere asks for the popup to close. GUI thread.
class MenuBarMonitorView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 360;

    explicit MenuBarMonitorView(AppServices& services, QWidget* parent = nullptr);

    QPushButton* startStop() const { return m_startStop; }
    QLabel* threshold() const { return m_threshold; }
    QPushButton* acknowledgeAll() const { return m_acknowledgeAll; }
    // The alert rows shown, newest first.
    QList<AlertRow*> rows() const;

    // The shell's quit path; tests replace it.
    std::function<void()> quit;

signals:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshState();
    void refreshAlerts();
    void startStopClicked();
    void rowClicked(const Uuid& id);

    AppServices& m_services;
    MonitorStatusLine* m_status;
    QPushButton* m_startStop;
    QLabel* m_threshold;
    BadgeWidget* m_noAlerts;
    QWidget* m_recent;
    QPushButton* m_acknowledgeAll;
    QVBoxLayout* m_rows;
};
