#pragma once

#include <QFrame>
#include <QString>

class QVBoxLayout;

// A titled container: an optional header (symbol and title in the headline
// font), then the content, padded 16, on the card background in a rounded
// rectangle with a separator border.
class Card : public QFrame {
    Q_OBJECT

public:
    explicit Card(const QString& title = {}, const QString& symbol = {}, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    // The content goes here, 12 apart.
    QVBoxLayout* contentLayout() const { return m_layout; }
    void addWidget(QWidget* widget);

    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 12;
    static constexpr int kCornerRadius = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int headerHeight() const;
    void updateMargins();

    QString m_title;
    QString m_symbol;
    QVBoxLayout* m_layout;
};

// The card's background and border, shared with the tiles.
void paintCardBackground(QPainter& painter, const QRect& rect, const QPalette& palette);
