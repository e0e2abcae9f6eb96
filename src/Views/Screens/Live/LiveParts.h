#pragma once

#include "Analysis/Finding.h"
#include "Live/LiveMonitor.h"

#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

// What the live screen's placeholder says in a state.
struct LivePlaceholderTexts {
    QString title;
    QString message; // in red when `failed`
    bool failed = false;
    // "Open Full Disk Access Settings" and "ES Setup": a failure naming Full
    // Disk Access (exact letter case).
    bool accessButtons = false;
    bool animated = false; // the radio waves of a running capture

    // A running capture whose stream held only what could not be read says
    // so instead of listening on.
    static LivePlaceholderTexts forState(
        const LiveMonitor::State& state, LiveReader::Unreadable unreadable = {});

    bool operator==(const LivePlaceholderTexts&) const = default;
};

// "12.3 MB of the stream could not be read as eslogger JSON (1,234 objects
// without an event).", after "Not enough memory to read 2 events of the
// stream." when memory ran out; empty when nothing was lost.
QString liveUnreadableText(LiveReader::Unreadable unreadable);

// Shown instead of the table while the visible buffer is empty: a large
// symbol and the state's texts, centred. The symbol pulses only while a
// capture runs and the placeholder is on screen.
class LivePlaceholder : public QWidget {
    Q_OBJECT

public:
    explicit LivePlaceholder(QWidget* parent = nullptr);

    void setState(const LiveMonitor::State& state, LiveReader::Unreadable unreadable = {});
    QString title() const;
    QString message() const;
    bool animating() const { return m_pulse.isActive(); }

signals:
    void openSettingsClicked();
    void openSetupClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintSymbol();
    void updateAnimation();

    LivePlaceholderTexts m_texts;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_message;
    QLabel* m_failure;
    QWidget* m_buttons;
    QPushButton* m_settings;
    QPushButton* m_setup;
    QTimer m_pulse;
    int m_step = 0;
};

// Paints one live finding: the compact severity badge, the rule, the time
// at the trailing edge, and up to two lines of the summary below.
class LiveFindingDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    enum Role { SeverityRole = Qt::UserRole + 1, TimeRole, SummaryRole, EventIDRole };

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The live findings, the last one first. A click (or Return) on a row asks
// for the finding's last event, or for none when it has no event.
class LiveFindingsList : public QListWidget {
    Q_OBJECT

public:
    explicit LiveFindingsList(QWidget* parent = nullptr);

    void setFindings(const FindingsPtr& findings);

signals:
    void eventRequested(std::optional<EventID> id);

private:
    void request(QListWidgetItem* item);
};
