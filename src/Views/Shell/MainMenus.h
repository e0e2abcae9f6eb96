#pragma once

#include <QObject>

class AppServices;
class Dialogs;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The menus File, Edit, Go and Capture. Their labels and enabled states follow the
// store's and the live monitor's signals; every item only calls the models
// (or the shared actions) and keeps nothing.
class MainMenus : public QObject {
    Q_OBJECT

public:
    MainMenus(QMenuBar& menuBar, AppServices& services, Dialogs& dialogs, QWidget& window);

    QMenu* fileMenu() const { return m_file; }
    QMenu* editMenu() const { return m_edit; }
    // The window answers these two: the shown screen's search field, and
    // the menu of the focused table's current row.
    QAction* findAction() const { return m_find; }
    QAction* rowMenuAction() const { return m_rowMenu; }
    QMenu* goMenu() const { return m_go; }
    QMenu* captureMenu() const { return m_capture; }

signals:
    // A Go item chose the screen the store already showed: the window gives
    // that screen the keyboard, as a switch to it would.
    void wentToShownScreen();

private:
    void buildFile();
    void buildEdit();
    void buildGo();
    void buildCapture();
    void update();
    void toggleCapture();
    void analyseLiveBuffer();

    QMenuBar& m_menuBar;
    AppServices& m_services;
    Dialogs& m_dialogs;
    QWidget& m_window;
    QMenu* m_file = nullptr;
    QMenu* m_edit = nullptr;
    QAction* m_find = nullptr;
    QAction* m_rowMenu = nullptr;
    QMenu* m_go = nullptr;
    QMenu* m_capture = nullptr;
    QAction* m_closeAll = nullptr;
    QMenu* m_exportEvents = nullptr;
    QAction* m_exportFindings = nullptr;
    QAction* m_toggleCapture = nullptr;
    QAction* m_analyse = nullptr;
};
