#pragma once

#include <QFrame>
#include <QString>

class QMenu;
class QPlainTextEdit;

// Text in a monospaced font on a rounded box of the quaternary colour at half
// opacity, selectable, wrapping anywhere a line is too long; its menu has
// "Copy", which copies exactly the given text. As tall as its text up to
// `maxLines` lines, then it scrolls.
class CodeBox : public QFrame {
    Q_OBJECT

public:
    explicit CodeBox(const QString& text, const QFont& font, int maxLines, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    QPlainTextEdit* editor() const { return m_editor; }
    QMenu* makeContextMenu(QWidget* parent);
    void copy() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kPadding = 8;
    static constexpr int kCornerRadius = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int textHeight(int width) const;
    void updateHeight();

    QString m_text;
    QString m_shown; // what the editor holds: the text, or its bounded beginning
    QPlainTextEdit* m_editor;
    int m_maxLines;
    int m_laidOutWidth = -1;
};
