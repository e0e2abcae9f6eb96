#pragma once

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QAbstractItemView;

// The base of every screen the main window shows in its detail column. A
// screen names itself (the navigation title and subtitle shown at the
// toolbar's start) and may bring toolbar widgets of its own, a search field
// among them. The window moves those widgets into its toolbar while the
// screen is shown; they belong to the screen and go away with it.
class ScreenView : public QWidget {
    Q_OBJECT

public:
    explicit ScreenView(QWidget* parent = nullptr);
    ~ScreenView() override;

    QString navigationTitle() const { return m_title; }
    QString navigationSubtitle() const { return m_subtitle; }
    void setNavigationTitle(const QString& title);
    void setNavigationSubtitle(const QString& subtitle);

    // The holder of the screen's toolbar widgets, in the order added; null
    // when the screen has none.
    QWidget* toolbarHolder() const { return m_toolbarHolder; }
    void addToolbarWidget(QWidget* widget);
    // A search field in the toolbar with `prompt` as its placeholder; the
    // window's Ctrl+F goes to it.
    QLineEdit* addSearchField(const QString& prompt);
    QLineEdit* searchField() const { return m_searchField; }

    // The view an analyst works in (the table, tree or list; the chart of
    // the overview): the window gives it the focus when the screen is shown
    // by a command or a drill-down, and the search field's Down and Esc lead
    // to it. Null when the screen has none.
    virtual QWidget* mainView() const { return m_mainView; }
    // Also watches the view's keys (see eventFilter).
    void setMainView(QWidget* view);
    // Focus to the main view, on its current row; a view without one takes
    // its first selected row, or else its first row (made current only, so
    // nothing is chosen where focus alone must not choose).
    void focusMainView(Qt::FocusReason reason = Qt::OtherFocusReason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void navigationChanged();
    // The holder was made (the first toolbar widget was added).
    void toolbarHolderCreated();

private:
    void dropPendingRows();

    QString m_title;
    QString m_subtitle;
    QPointer<QWidget> m_toolbarHolder;
    QPointer<QLineEdit> m_searchField;
    QPointer<QWidget> m_mainView;
    std::vector<QMetaObject::Connection> m_rowsPending;
};
