#pragma once

#include "Components/ColumnFit.h"

#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>

class ContentUnavailable;

// An inspector's two faces: its empty state while nothing is selected, the
// selection's detail page otherwise. GUI thread.
class InspectorPane : public QStackedWidget {
    Q_OBJECT

public:
    // `empty` becomes the first page.
    InspectorPane(ContentUnavailable* empty, QWidget* parent = nullptr);

    // Shows `detail` (taken over; the page it replaces is deleted later, as
    // it may be the caller), or the empty state for null.
    void setDetail(QWidget* detail);
    QWidget* detail() const { return m_detail; }
    // Shows the empty state or the detail page without replacing it (an
    // inspector that keeps one page and refills it).
    void showEmpty();
    void showDetail();

private:
    ContentUnavailable* m_empty;
    QPointer<QWidget> m_detail;
};

// The master-detail frame of a screen: its main column and its inspector
// side by side in a splitter that collapses neither. The inspector keeps
// between its least and most widths; until the user drags the handle it
// takes its ideal width, or what the table's floors leave. GUI thread.
class InspectorSplit : public QSplitter {
    Q_OBJECT

public:
    struct Widths {
        int least;
        int ideal;
        int most;
    };

    InspectorSplit(QWidget* main, QWidget* inspector, Widths widths, QWidget* parent = nullptr);

    // Splits beside the table `fitter` fits (splitBesideTable).
    void splitBeside(ColumnFitter& fitter);

private:
    Widths m_widths;
};
