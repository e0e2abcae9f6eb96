#pragma once

#include "Style/Palette.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// A metric tile: a tinted symbol, then the title, the value and an optional
// detail. With an action the whole tile is a button (click, Enter or Space);
// without one it takes no focus and ignores clicks.
//
// The text column stands beside the icon; a tile too narrow for its title
// there (six to a row in the least window) can put the icon above the text,
// which then spans the tile. The row that holds the tiles chooses, so tiles of
// one row are alike (StatTileRow).
class StatTile : public QWidget {
    Q_OBJECT

public:
    enum class Arrangement { iconBeside, iconAbove };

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

    Arrangement arrangement() const { return m_arrangement; }
    void setArrangement(Arrangement arrangement);
    // Whether a tile this wide shows its title on one line and its value at
    // no less than its least size in the text column beside the icon.
    bool fitsBeside(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    // Taller where the detail wraps in a narrow text column.
    int heightForWidth(int width) const override;
    // The title's box: the top of the text column, as tall as the title's
    // lines wrapped to the column's width.
    QRect titleRect() const;
    // The detail's box: in the text column, under the value, wrapped to its
    // width. Empty without a detail.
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
    // The text column's left edge, top and width in a tile this wide.
    QRect textColumn(int width) const;
    int titleHeight(int width) const;

    QString m_title;
    QString m_value;
    std::optional<QString> m_detail;
    QString m_symbol;
    Palette::Tint m_tint;
    std::function<void()> m_action;
    Arrangement m_arrangement = Arrangement::iconBeside;
    bool m_pressed = false;
};
