#pragma once

#include <QObject>

class AppServices;
class Dialogs;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The menus File, Go and Capture. Their labels and enabled states follow the
// store's and the live monitor's signals; every item only calls the models
// (or the shared actions) and keeps nothing.
class MainMenus : public QObject {
    Q_OBJECT

public:
    MainMenus(QMenuBar& menuBar, AppServices& services, Dialogs& dialogs, QWidget& window);

    QMenu* fileMenu() const { return m_file; }
    QMenu* goMenu() const { return m_go; }
    QMenu* captureMenu() const { return m_capture; }

private:
    void buildFile();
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
    QMenu* m_go = nullptr;
    QMenu* m_capture = nullptr;
    QAction* m_closeAll = nullptr;
    QMenu* m_exportEvents = nullptr;
    QAction* m_exportFindings = nullptr;
    QAction* m_toggleCapture = nullptr;
    QAction* m_analyse = nullptr;
};
