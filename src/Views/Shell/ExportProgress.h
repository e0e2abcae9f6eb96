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
// quick export never flashes it. Follows the jobs every kPollMs. Once an
// export is written it says so ("Wrote 1,200 events to es-events.csv") for
// kNoticeMs, or until the user's next key or click. It is one line high
// whatever room the window has. GUI thread.
class ExportProgress : public QWidget {
    Q_OBJECT

public:
    static constexpr int kShowDelayMs = 1000;
    static constexpr int kPollMs = 100;
    static constexpr int kNoticeMs = 5000;

    explicit ExportProgress(ExportJobs& jobs, QWidget* parent = nullptr);

    // "Writing “es-events.csv”… 45 %", for the first export under way; more
    // are counted ("and 2 more").
    QString text() const;
    // "Wrote 1,200 events to es-events.csv", "Wrote 1 finding to report.md".
    static QString writtenText(const QString& path, qint64 count, bool findings);
    // The word that an export is written, shown now; empty when none is.
    QString notice() const { return m_notice; }

    // Asked once the event loop has ended, with the name of the file under
    // way: true finishes the exports, false cancels them.
    using FinishQuestion = std::function<bool(const QString& fileName)>;
    // Returns once no export is under way: with none, at once; else after
    // asking `finish` (null: a message box) and then waiting for the exports
    // to end, or to stop and remove their files. While finishing, a progress
    // window shows them and can still cancel them.
    static void settleBeforeQuit(ExportJobs& jobs, const FinishQuestion& finish = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showNotice(const QString& text);
    void dismissNotice();

    ExportJobs& m_jobs;
    QLabel* m_label;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QTimer m_poll;
    QTimer m_noticeTimer;
    QString m_notice;
};
