#pragma once

#include <QMainWindow>

// The window shell; it only wires the screens together.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
};
