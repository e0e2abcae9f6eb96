#pragma once

#include "Style/Palette.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// A metric tile: a tinted symbol, then the title, the value and an optional
// detail. With an action the whole tile is a button (click, Enter or Space);
// without one it takes no focus and ignores clicks.
class StatTile : public QWidget {
    Q_OBJECT

public:
    StatTile(QString title, QString value, std::optional<QString> detail, QString symbol, Palette::Tint tint,
        std::function<void()> action = {}, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& value() const { return m_value; }
    const std::optional<QString>& detail() const { return m_detail; }
    Palette::Tint tint() const { return m_tint; }
    bool hasAction() const { return static_cast<bool>(m_action); }

    void setValue(QString value, std::optional<QString> detail, Palette::Tint tint);
    void setContent(
        QString title, QString value, std::optional<QString> detail, QString symbol, Palette::Tint tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    // Taller where the detail wraps in a narrow text column.
    int heightForWidth(int width) const override;
    // The detail's box: in the text column beside the icon, under the value,
    // wrapped to its width. Empty without a detail.
    QRect detailRect() const;

    static constexpr int kPadding = 14;
    static constexpr int kIconSide = 34;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateInteraction();

    QString m_title;
    QString m_value;
    std::optional<QString> m_detail;
    QString m_symbol;
    Palette::Tint m_tint;
    std::function<void()> m_action;
    bool m_pressed = false;
};
