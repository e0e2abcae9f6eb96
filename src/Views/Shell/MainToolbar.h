#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class AppServices;
class Dialogs;
class QAction;
class QLabel;
class QToolBar;
class QToolButton;
class QWidget;
class ScreenView;

// The window's toolbar: the shown screen's title and subtitle at its start,
// then that screen's own toolbar widgets, then the "Open" menu (its button
// runs the chooser) and, while events are loaded, the "Export" menu. It reads
// the store and calls its operations; it keeps no state of its own.
class MainToolbar : public QObject {
    Q_OBJECT

public:
    MainToolbar(QToolBar& toolbar, AppServices& services, Dialogs& dialogs, QWidget& window);

    // Shows `screen`'s title and toolbar widgets in place of the previous one's.
    void showScreen(ScreenView* screen);
    // Gives the previous screen's toolbar widgets back to it, hidden.
    void releaseScreen(ScreenView* screen);

    QToolButton* openButton() const { return m_open; }
    QToolButton* exportButton() const { return m_export; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSymbol(QObject* target, const QString& symbol);
    void paintSymbols();
    void buildOpenMenu();
    void buildExportMenu();
    void update();
    void updateTitle();
    void attachHolder();

    QToolBar& m_toolbar;
    AppServices& m_services;
    Dialogs& m_dialogs;
    QWidget& m_window;
    ScreenView* m_screen = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_screenTools = nullptr;
    QToolButton* m_open = nullptr;
    QToolButton* m_export = nullptr;
    QAction* m_exportItem = nullptr; // the toolbar's slot for the Export button
    QAction* m_closeSeparator = nullptr;
    QAction* m_closeAll = nullptr;
    QAction* m_exportFindings = nullptr;
    QList<QPair<QObject*, QString>> m_symbols; // buttons and menu items with their symbol
};
