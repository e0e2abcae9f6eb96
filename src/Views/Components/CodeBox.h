#pragma once

#include "Model/VisibleText.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <limits>

class QMenu;
class QPlainTextEdit;

// Text in a monospaced font on a rounded box of the quaternary colour at half
// opacity, selectable, wrapping anywhere a line is too long. Its menu, on the
// box and on its text, has "Copy", which copies exactly the given text, unless
// the owner fills it. What shows is the text's beginning with its hidden
// characters (bidi controls, NUL, …) escaped. As tall as its first `maxLines`
// lines as the editor lays them out; a longer text scrolls.
class CodeBox : public QFrame {
    Q_OBJECT

public:
    explicit CodeBox(const QString& text, const QFont& font, int maxLines, QWidget* parent = nullptr);

    // Makes the whole text of a box that shows only its beginning, when it is copied.
    using WholeText = std::function<QString()>;

    // The text given (for a long one, the beginning given).
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // Shows `shown`, the beginning of a long text; "Copy" copies what `whole` makes.
    void setText(const QString& shown, WholeText whole);
    // The whole text, made now for a box given only its beginning.
    QString wholeText() const;
    QPlainTextEdit* editor() const { return m_editor; }
    QMenu* makeContextMenu(QWidget* parent);
    // Whether line feeds and tabs of the text show as they are (the default:
    // a pretty-printed document) or as escapes, like every other hidden
    // character (a command line: a line feed inside an argument is part of
    // the argument, not a break between two). Copies keep the text as it is.
    void setLineBreaks(VisibleText::Lines lines);
    // The owner fills the context menu (of the box and of its text) when it
    // opens, in place of "Copy".
    void setMenu(std::function<void(QMenu&)> fill) { m_fill = std::move(fill); }
    void copy() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kPadding = 8;
    static constexpr int kCornerRadius = 6;
    // As tall as the text, however many lines it has.
    static constexpr int kAllLines = std::numeric_limits<int>::max();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Measure {
        int height = 0;
        // More lines than maxLines: the box scrolls.
        bool overflows = false;
    };
    // The height the editor's document gives the first maxLines lines of
    // the shown text laid out `width` wide.
    Measure measure(int width) const;
    void updateHeight();

    QString m_text;
    WholeText m_whole;
    std::function<void(QMenu&)> m_fill;
    QString m_shownText;
    VisibleText::Lines m_lines = VisibleText::Lines::keep;
    QPlainTextEdit* m_editor;
    int m_maxLines;
    int m_laidOutWidth = -1;
};
