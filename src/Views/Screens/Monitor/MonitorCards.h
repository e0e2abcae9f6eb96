#pragma once

#include "Components/Card.h"

class AlertCenter;
class BadgeWidget;
class SymbolView;
class LiveMonitor;
class MonitorStatusLine;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

// The three settings cards of the background-monitor screen. Each reads its
// model on every change signal and writes the model at once on every user
// change; none keeps a state of its own. GUI thread.

// Whether monitoring runs, with the start or stop button.
class MonitorStatusCard : public Card {
    Q_OBJECT

public:
    explicit MonitorStatusCard(LiveMonitor& live, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    SymbolView* symbol() const { return m_symbol; }
    QPushButton* button() const { return m_button; }

private:
    void refresh();
    void buttonClicked();

    LiveMonitor& m_live;
    SymbolView* m_symbol;
    QLabel* m_title;
    MonitorStatusLine* m_status;
    QLabel* m_running;
    QPushButton* m_button;
    QLabel* m_explanation;
};

// The threshold, notifications, sound and permission.
class AlertingCard : public Card {
    Q_OBJECT

public:
    explicit AlertingCard(AlertCenter& alerts, QWidget* parent = nullptr);

    QRadioButton* highAndCritical() const { return m_high; }
    QRadioButton* criticalOnly() const { return m_critical; }
    QCheckBox* notify() const { return m_notify; }
    QCheckBox* sound() const { return m_sound; }
    BadgeWidget* permission() const { return m_permission; }
    QPushButton* permissionButton() const { return m_permissionButton; }

    // Where "Open Settings" leads while notifications are turned off.
    static constexpr const char* kNotificationSettings
        = "x-apple.systempreferences:com.apple.Notifications-Settings.extension";

private:
    void refresh();
    void permissionClicked();

    AlertCenter& m_alerts;
    QRadioButton* m_high;
    QRadioButton* m_critical;
    QCheckBox* m_notify;
    QCheckBox* m_sound;
    BadgeWidget* m_permission;
    QPushButton* m_permissionButton;
};

// The menu-bar, keep-running, start-at-launch, login and window settings.
class BackgroundCard : public Card {
    Q_OBJECT

public:
    explicit BackgroundCard(AlertCenter& alerts, QWidget* parent = nullptr);

    QCheckBox* menuBar() const { return m_menuBar; }
    QCheckBox* keepRunning() const { return m_keepRunning; }
    QCheckBox* openAtLogin() const { return m_openAtLogin; }
    QWidget* approvalRow() const { return m_approvalRow; }
    QCheckBox* openWindow() const { return m_openWindow; }

private:
    void refresh();

    AlertCenter& m_alerts;
    QCheckBox* m_menuBar;
    QCheckBox* m_keepRunning;
    QCheckBox* m_startAtLaunch;
    QCheckBox* m_openAtLogin;
    QWidget* m_approvalRow;
    QCheckBox* m_openWindow;
};
