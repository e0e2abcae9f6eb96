#pragma once

#include <QLayout>
#include <QList>

// Lays its items out left to right and wraps to a new line when the width
// runs out, so a narrow window never clips or overlaps them. Each line is
// centred vertically. With `trailingLast` the last item goes to the trailing
// edge of its line (a flexible space before it); with `stretchLast` it
// fills the rest of its line. An item that wraps itself
// (another flow) gets at most a line's width and the height it needs there.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 12, int lineSpacing = 8);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    void setTrailingLast(bool trailing) { m_trailingLast = trailing; }
    // The last item takes the rest of its line; it wraps to a line of its
    // own when less than its minimum width is left.
    void setStretchLast(bool stretch) { m_stretchLast = stretch; }

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measures unless `apply`); the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
    int m_lineSpacing;
    bool m_trailingLast = false;
    bool m_stretchLast = false;
};
