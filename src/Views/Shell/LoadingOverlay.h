#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

// The dimmed cover over the whole split view while the store loads: a card
// with a spinner and the store's message, shown verbatim, and a "Cancel"
// once a load that can be stopped has run for kCancelDelayMs (a quick load
// does not flash a button). It takes every other click that lands on it, so
// nothing below reacts while a load runs.
class LoadingOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaximumMessageWidth = 480;
    static constexpr int kCancelDelayMs = 1000;

    explicit LoadingOverlay(QWidget* parent = nullptr);

    QString message() const;
    QWidget* card() const { return m_card; }
    void setMessage(const QString& message);
    // Shows the "Cancel" button kCancelDelayMs after the load became
    // cancellable, or hides it at once.
    void setCancellable(bool cancellable);

signals:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* m_card = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_cancelDelay = nullptr;
    bool m_cancellable = false;
};
