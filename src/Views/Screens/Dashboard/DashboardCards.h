#pragma once

#include "Analysis/CaptureStats.h"
#include "Analysis/Finding.h"
#include "Model/ESEvent.h"

#include <QPainterPath>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class EventStore;
class QVBoxLayout;

// The five severity counts, critical first: plain numbers in the severity's
// colour (secondary when 0, and always for info) over the severity's label.
class SeverityChips : public QWidget {
    Q_OBJECT

public:
    explicit SeverityChips(QWidget* parent = nullptr);
    void setCounts(const std::array<std::int64_t, 5>& counts); // indexed by raw severity
    const std::array<std::int64_t, 5>& counts() const { return m_counts; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<std::int64_t, 5> m_counts{};
};

// The "Findings" card's content: the chips, a divider, then the seven most
// severe findings of medium or higher, or "No medium or higher findings".
// A row opens the findings screen.
class FindingsCardContent : public QWidget {
    Q_OBJECT

public:
    FindingsCardContent(std::function<void()> openFindings, QWidget* parent = nullptr);
    void setFindings(std::span<const Finding> findings);

private:
    std::function<void()> m_openFindings;
    SeverityChips* m_chips;
    QVBoxLayout* m_rows;
};

// A ring of the category counts: from 12 o'clock clockwise, inner radius 0.6
// of the outer, with small gaps between sectors and corners of radius 3.
class CategoryDonut : public QWidget {
    Q_OBJECT

public:
    static constexpr double kInnerRatio = 0.6;
    static constexpr double kCornerRadius = 3;

    // One sector of the ring inscribed in `outer`, from `startDegrees` (Qt's
    // angles: counter-clockwise from 3 o'clock) clockwise over `sweepDegrees`,
    // its four corners rounded by `cornerRadius`, less where the sector is too
    // thin to hold it; a sector of 360 degrees is a whole ring.
    static QPainterPath sector(
        const QRectF& outer, double startDegrees, double sweepDegrees, double cornerRadius);

    explicit CategoryDonut(QWidget* parent = nullptr);
    void setItems(std::vector<CountItem> items);
    QSize sizeHint() const override { return {150, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<CountItem> m_items;
};

// The "Event categories" card's content: the donut beside its legend rows;
// a row drills into its category.
class CategoriesCardContent : public QWidget {
    Q_OBJECT

public:
    CategoriesCardContent(std::function<void(const CountItem&)> onSelect, QWidget* parent = nullptr);
    void setItems(std::vector<CountItem> items);

private:
    std::function<void(const CountItem&)> m_onSelect;
    CategoryDonut* m_donut;
    QVBoxLayout* m_legend;
};

// The last 8 events of an id list as rows (symbol, two lines from `describe`,
// time); a row shows its event, "Show all N…" all of them.
class EventMiniList : public QWidget {
    Q_OBJECT

public:
    using Describe = std::function<std::pair<std::string, std::string>(const ESEvent&)>;

    EventMiniList(EventStore& store, QString empty, Describe describe, QWidget* parent = nullptr);
    void setIDs(std::vector<EventID> ids);

private:
    EventStore& m_store;
    QString m_empty;
    Describe m_describe;
    std::vector<EventID> m_ids;
    QVBoxLayout* m_rows;
};

// Deletes every item and widget of a layout.
void clearLayout(QVBoxLayout* layout);
