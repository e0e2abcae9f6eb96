#pragma once

#include <QWidget>

#include <vector>

class QGridLayout;
class StatTile;

// Stat tiles in one row of equal columns, 12 apart. Where the columns are too
// narrow for any tile's title beside its icon, every tile of the row puts its
// icon above its text, so the row keeps one look and no title is cut.
class StatTileRow : public QWidget {
    Q_OBJECT

public:
    explicit StatTileRow(QWidget* parent = nullptr);

    // Takes the tile as a child, in the next column.
    void addTile(StatTile* tile);
    const std::vector<StatTile*>& tiles() const { return m_tiles; }

    static constexpr int kSpacing = 12;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Chooses the tiles' arrangement for a row this wide.
    void arrange(int width);

    QGridLayout* m_grid;
    std::vector<StatTile*> m_tiles;
};
