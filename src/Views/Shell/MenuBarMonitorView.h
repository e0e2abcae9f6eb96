#pragma once

#include <QWidget>

class AppServices;

// The tray popup's content: background monitoring at a glance. A labelled
// placeholder until the monitor panel is built.
class MenuBarMonitorView : public QWidget {
    Q_OBJECT

public:
    explicit MenuBarMonitorView(AppServices& services, QWidget* parent = nullptr);
};
