#pragma once

#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

class AppServices;
class EventStore;
class QLabel;
class SidebarModel;

// Paints the sidebar's rows: section headers, then each screen's symbol,
// title and badge, and the pulsing dot of a running live capture.
class SidebarDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // 0…1, advanced by the sidebar's timer while the dot shows.
    void setPulse(qreal pulse) { m_pulse = pulse; }

    static QColor badgeAlertColor();

private:
    qreal m_pulse = 1.0;
};

// The list of screens; the arrow keys step over the section headers.
class SidebarList : public QListView {
    Q_OBJECT

public:
    using QListView::QListView;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
};

// The navigation column: the sections and screens, whose selection is the
// store's current screen, and below them the time span of the loaded events.
class Sidebar : public QWidget {
    Q_OBJECT

public:
    explicit Sidebar(AppServices& services, QWidget* parent = nullptr);

    SidebarList* list() const { return m_list; }
    SidebarModel* model() const { return m_model; }
    QWidget* footer() const { return m_footer; }
    // True while a row chosen in the list (a click, the arrow keys) sets
    // the screen: the user works in the sidebar and the focus stays there.
    bool isNavigating() const { return m_navigating; }

private:
    void selectCurrentScreen();
    void onCurrentChanged(const QModelIndex& current);
    void updateFooter();
    void updatePulse();

    EventStore& m_store;
    SidebarModel* m_model = nullptr;
    SidebarList* m_list = nullptr;
    SidebarDelegate* m_delegate = nullptr;
    QWidget* m_footer = nullptr;
    QLabel* m_first = nullptr;
    QLabel* m_last = nullptr;
    QTimer m_pulseTimer;
    int m_pulseStep = 0;
    bool m_syncing = false;
    bool m_navigating = false;
};
