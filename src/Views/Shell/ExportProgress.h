#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class ExportJobs;
class QLabel;
class QProgressBar;
class QPushButton;

// The strip at the foot of the main window while an event export has been
// writing for more than kShowDelayMs: the file's name, how much of it is
// written, and "Cancel", which stops it and removes the unfinished file. A
// quick export never flashes it. Follows the jobs every kPollMs. GUI thread.
class ExportProgress : public QWidget {
    Q_OBJECT

public:
    static constexpr int kShowDelayMs = 1000;
    static constexpr int kPollMs = 100;

    explicit ExportProgress(ExportJobs& jobs, QWidget* parent = nullptr);

    // "Writing “es-events.csv”… 45 %", for the first export under way; more
    // are counted ("and 2 more").
    QString text() const;

    // Asked once the event loop has ended, with the name of the file under
    // way: true finishes the exports, false cancels them.
    using FinishQuestion = std::function<bool(const QString& fileName)>;
    // Returns once no export is under way: with none, at once; else after
    // asking `finish` (null: a message box) and then waiting for the exports
    // to end, or to stop and remove their files. While finishing, a progress
    // window shows them and can still cancel them.
    static void settleBeforeQuit(ExportJobs& jobs, const FinishQuestion& finish = {});

private:
    void refresh();

    ExportJobs& m_jobs;
    QLabel* m_label;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QTimer m_poll;
};
