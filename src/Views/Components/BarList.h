#pragma once

#include "Analysis/CaptureStats.h"
#include "Style/Palette.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <span>
#include <vector>

// Counted rows, each over a bar proportional to its count; "No data" when
// empty. Rows are painted, not widgets. With `onSelect`, a click on a row or
// Enter/Space on the current row (Up/Down move it) calls it with the row's
// item; without it the list takes no focus and ignores clicks.
class BarList : public QWidget {
    Q_OBJECT

public:
    using OnSelect = std::function<void(const CountItem&)>;

    BarList(std::vector<CountItem> items, Palette::Tint tint, bool monospaced, OnSelect onSelect = {},
        QWidget* parent = nullptr);

    void setItems(std::vector<CountItem> items);
    const std::vector<CountItem>& items() const { return m_items; }
    std::optional<std::size_t> currentRow() const { return m_current; }

    // The divisor of the bars: the largest count, never below 1.
    static std::int64_t maxCount(std::span<const CountItem> items);
    // max(4, rowWidth × count ÷ maxCount), in floating point.
    static double barWidth(double rowWidth, std::int64_t count, std::int64_t maxCount);

    int rowHeight() const;
    QRect rowRect(std::size_t row) const;
    std::optional<std::size_t> rowAt(QPoint point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kRowSpacing = 6;
    static constexpr int kPaddingH = 8;
    static constexpr int kPaddingV = 4;
    static constexpr const char* kEmptyText = "No data";

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    QFont labelFont() const;
    void select(std::size_t row);

    std::vector<CountItem> m_items;
    Palette::Tint m_tint;
    bool m_monospaced;
    OnSelect m_onSelect;
    std::optional<std::size_t> m_current;
    std::optional<std::size_t> m_pressed;
};
