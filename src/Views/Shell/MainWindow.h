#pragma once

#include "Model/Screen.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

class AppServices;
class Dialogs;
class ExportProgress;
class LoadingOverlay;
class MainMenus;
class MainToolbar;
class QAbstractButton;
class QSplitter;
class ScreenView;
class Sidebar;

// The main window: the sidebar beside the shown screen, the toolbar and the
// menus. It only wires them together. The store's current screen (and
// whether events are loaded) chooses the screen; a screen is built anew each
// time that choice changes. While the store loads, an overlay covers both
// columns. Files dropped anywhere open as captures, and the store's last
// error shows in an alert that clears it when dismissed.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kSidebarMinimumWidth = 200;
    static constexpr int kSidebarInitialWidth = 225;
    static constexpr int kSidebarMaximumWidth = 280;

    explicit MainWindow(AppServices& services, QWidget* parent = nullptr);
    // `dialogs` answers the file choosers and message boxes (tests pass their own).
    MainWindow(AppServices& services, Dialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    ScreenView* currentScreen() const { return m_screen; }
    Sidebar* sidebar() const { return m_sidebar; }
    QSplitter* splitter() const { return m_splitter; }
    LoadingOverlay* loadingOverlay() const { return m_overlay; }
    MainToolbar* mainToolbar() const { return m_toolbar; }
    MainMenus* menus() const { return m_menus; }
    ExportProgress* exportStrip() const { return m_exportStrip; }
    // The open error alert, or null.
    QMessageBox* errorAlert() const { return m_alert; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void route();
    void updateOverlay();
    void updateAlert();
    void focusSearch();
    void openRowMenu();

    AppServices& m_services;
    Dialogs& m_dialogs;
    Sidebar* m_sidebar = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_detail = nullptr;
    LoadingOverlay* m_overlay = nullptr;
    MainToolbar* m_toolbar = nullptr;
    MainMenus* m_menus = nullptr;
    ExportProgress* m_exportStrip = nullptr;
    ScreenView* m_screen = nullptr;
    Screen m_routedScreen = Screen::dashboard;
    bool m_routedEmpty = false;
    // The sidebar's width as the user left it; every screen shows beside it.
    int m_sidebarWidth = kSidebarInitialWidth;
    QPointer<QMessageBox> m_alert;
    QAbstractButton* m_setupButton = nullptr;
};
