#pragma once

#include <QWidget>

class QVBoxLayout;

// A disclosure: a header row (chevron and the caller's header widget) that
// toggles the content below it, indented 18. The expanded state belongs to
// the caller: it reads `isExpanded`, and sets it or follows `expandedChanged`.
class Expander : public QWidget {
    Q_OBJECT

public:
    Expander(QWidget* header, QWidget* content, bool expanded = false, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }
    QWidget* headerRow() const { return m_headerRow; }
    QWidget* content() const { return m_content; }

    static constexpr int kContentIndent = 18;

signals:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_headerRow;
    QWidget* m_chevron;
    QWidget* m_contentBox;
    QWidget* m_content;
    bool m_expanded;
};
