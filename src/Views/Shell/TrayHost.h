#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class AppServices;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The tray icon and its popup, present while the menu-bar icon is shown (the
// setting is on and the desktop has a status area). A click toggles the
// popup; hosts that only open menus get "Open Quessabrin" and "Quit".
// GUI thread only.
class TrayHost : public QObject {
    Q_OBJECT

public:
    static constexpr int kPopupWidth = 360;

    explicit TrayHost(AppServices& services, QObject* parent = nullptr);
    ~TrayHost() override;

    // Null while the icon is not shown.
    QSystemTrayIcon* icon() const { return m_icon.get(); }
    QWidget* popup() const { return m_popup; }
    QMenu* menu() const { return m_menu.get(); }

    // The icon's label; the count of new alerts shows in its symbol.
    static QString label();

    void togglePopup();
    // The icon's symbol: new alerts first, then the monitor's state.
    QString symbol() const;

private:
    void update();
    void refreshSymbol();

    AppServices& m_services;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QPointer<QWidget> m_popup;
};
