#pragma once

#include <QAbstractButton>
#include <QString>

#include <functional>

// A large clickable tile: a symbol, a title and a subtitle in a rounded
// rectangle of 180 × 120 that tints while the pointer is over it. The whole
// rounded rectangle is the hit area (its corners are not); Tab reaches it and
// Enter, Return or Space run its action.
class ActionTile : public QAbstractButton {
    Q_OBJECT

public:
    ActionTile(QString title, QString subtitle, QString symbol, std::function<void()> action,
        QWidget* parent = nullptr);

    static constexpr int kWidth = 180;
    static constexpr int kHeight = 120;
    static constexpr qreal kCornerRadius = 14;

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QString symbol() const { return m_symbol; }
    bool hovering() const { return m_hovering; }
    // The fill painted now: the accent at 0.12 while hovering, else a faint grey.
    QColor backgroundColor() const;

    QSize sizeHint() const override;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    QString m_title;
    QString m_subtitle;
    QString m_symbol;
    std::function<void()> m_action;
    bool m_hovering = false;
};
