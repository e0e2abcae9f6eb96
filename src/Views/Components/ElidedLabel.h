#pragma once

#include <QLabel>

// One line of plain text that shortens itself with an ellipsis to the width
// it is given, and asks for no width of its own beyond a few characters, so
// a long capture text never widens its column. The full text is its tool tip.
// What it shows and measures is ItemText::line of the text: bounded, with
// line breaks, bidi controls and other hidden characters as escapes.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(
        const QString& text = {}, Qt::TextElideMode mode = Qt::ElideMiddle, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_fullText;
    Qt::TextElideMode m_mode;
};
