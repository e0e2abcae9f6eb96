#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

// The dimmed cover over the whole split view while the store loads: a card
// with a spinner and the store's message, shown verbatim. It takes every
// click that lands on it, so nothing below reacts while a load runs.
class LoadingOverlay : public QWidget {
    Q_OBJECT

public:
    explicit LoadingOverlay(QWidget* parent = nullptr);

    QString message() const;
    void setMessage(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QLabel* m_message = nullptr;
};
