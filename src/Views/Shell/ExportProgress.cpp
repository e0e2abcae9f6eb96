/*
 * Shows the exports under way in a strip and holds up quitting until they end. The poll timer and
 * the jobs' changed signal both lead to refresh(), which reads the running list afresh and derives
 * the label, bar and visibility from it and from m_notice. The jobs' written signal sets that
 * notice; a timer or the application-wide event filter clears it. settleBeforeQuit() stands apart:
 * it builds a strip of its own and runs a local event loop.
 */
#include "Shell/ExportProgress.h"

#include "Items/ItemText.h"
#include "Store/ExportJobs.h"
#include "Style/DisplayFormat.h"
#include "Style/Palette.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace {

// Per cent of the events written, over every export under way.
int percentWritten(const std::vector<ExportJobs::Running>& running)
{
    std::int64_t written = 0;
    std::int64_t total = 0;
    for (const auto& job : running) {
        // Each job counts for at most its own total, so the sum cannot pass 100 per cent. Jobs at
        // 50 of 200 and 100 of 300 give 150 * 100 / 500 = 30.
        written += std::min(job.written, job.total);
        total += job.total;
    }
    // Multiplied before dividing, as whole-number division would otherwise give 0 until the end. A
    // zero total, from no jobs or empty ones, reads as 0.
    return total > 0 ? static_cast<int>(written * 100 / total) : 0;
}

QString describe(const std::vector<ExportJobs::Running>& running)
{
    if (running.empty())
        return {};
    // The name is the first job's, but the percentage covers all the running jobs together.
    QString text = QStringLiteral("Writing \u201C%1\u201D\u2026 %2 %")
                       .arg(ItemText::line(QFileInfo(running.front().path).fileName()))
                       .arg(percentWritten(running));
    if (running.size() > 1)
        text += QStringLiteral(" and %1 more").arg(running.size() - 1);
    return text;
}

// Blocks in the box's own event loop, during which exports can go on and even end. Neither button
// has a reject role, so Qt finds no escape button and the user has to pick one.
bool askFinish(const QString& fileName)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quessabrin"),
        QStringLiteral("An export is still being written."));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QStringLiteral("\u201C%1\u201D is not finished. Finish it before quitting, or "
                                          "cancel it and remove the unfinished file.")
                               .arg(fileName));
    QPushButton* finish = box.addButton(QStringLiteral("Finish Export"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancel Export"), QMessageBox::DestructiveRole);
    box.setDefaultButton(finish);
    box.exec();
    return box.clickedButton() == finish;
}

} // namespace

ExportProgress::ExportProgress(ExportJobs& jobs, QWidget* parent)
    : QWidget(parent)
    , m_jobs(jobs)
    , m_label(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("exportProgress"));
    setAutoFillBackground(true);
    // One line: the screen above takes every other pixel.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(10);
    m_label->setObjectName(QStringLiteral("exportProgress.text"));
    m_label->setTextFormat(Qt::PlainText); // the file's name is the user's
    // A long name is cut at the strip's end; it never widens the window.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_label, 1);
    m_bar->setObjectName(QStringLiteral("exportProgress.bar"));
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(200);
    row->addWidget(m_bar);
    m_cancel->setObjectName(QStringLiteral("exportProgress.cancel"));
    row->addWidget(m_cancel);
    // Stops every export under way, not just the one the label names.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_jobs.cancelAll(); });

    // Set up but not started: refresh() starts it while jobs run and stops it after. Its ticks
    // also let the strip appear when a job passes kShowDelayMs with no signal to mark the moment.
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &ExportProgress::refresh);
    connect(&m_jobs, &ExportJobs::changed, this, &ExportProgress::refresh);
    connect(&m_jobs, &ExportJobs::written, this,
        [this](const QString& path, qint64 count, ExportJobs::Contents contents) {
            showNotice(writtenText(path, count, contents == ExportJobs::Contents::findings));
        });
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(kNoticeMs);
    connect(&m_noticeTimer, &QTimer::timeout, this, &ExportProgress::dismissNotice);
    // Hidden explicitly, or Qt would show the strip together with its parent; refresh() shows it
    // again if a slow export is already running.
    hide();
    refresh();
}

QString ExportProgress::text() const
{
    return describe(m_jobs.running());
}

QString ExportProgress::writtenText(const QString& path, qint64 count, bool findings)
{
    const QString what = findings ? (count == 1 ? QStringLiteral("finding") : QStringLiteral("findings"))
                                  : (count == 1 ? QStringLiteral("event") : QStringLiteral("events"));
    // All three strings go into one arg() call, so a "%1" within the file name is not taken for a
    // place marker.
    return QStringLiteral("Wrote %1 %2 to %3")
        .arg(DisplayFormat::integer(count), what, ItemText::line(QFileInfo(path).fileName()));
}

void ExportProgress::showNotice(const QString& text)
{
    m_notice = text;
    // A second notice restarts the full kNoticeMs. Installing the filter again does not double it,
    // so one removal in dismissNotice() is enough.
    m_noticeTimer.start();
    // The user's next key or click, anywhere in the application, takes it away.
    qApp->installEventFilter(this);
    refresh();
}

void ExportProgress::dismissNotice()
{
    // An empty notice means the timer and filter are already off, so repeated calls do nothing.
    if (m_notice.isEmpty())
        return;
    m_notice.clear();
    m_noticeTimer.stop();
    qApp->removeEventFilter(this);
    refresh();
}

// Sees the events of every object in the application's thread. One key or click can pass through
// several objects and queue dismissNotice() more than once; the base class returns false, so the
// event is not swallowed.
bool ExportProgress::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        // After the event has gone where it was going.
        QTimer::singleShot(0, this, &ExportProgress::dismissNotice);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ExportProgress::refresh()
{
    const std::vector<ExportJobs::Running> running = m_jobs.running();
    // With no job left, only the notice decides whether the strip shows.
    if (running.empty()) {
        m_poll.stop();
        m_bar->hide();
        m_cancel->hide();
        m_label->setText(m_notice);
        m_label->setToolTip(m_notice);
        setVisible(!m_notice.isEmpty());
        return;
    }
    // Restarting an active timer would put off its next tick, so frequent changed signals could
    // hold it back.
    if (!m_poll.isActive())
        m_poll.start();
    const bool slow = std::any_of(running.begin(), running.end(),
        [](const ExportJobs::Running& job) { return job.elapsed.count() >= kShowDelayMs; });
    // Leaves the strip as it is, so a notice on view is not replaced by a quick export.
    if (!slow)
        return;
    m_label->setText(describe(running));
    m_label->setToolTip(m_label->text());
    m_bar->setValue(percentWritten(running));
    m_bar->show();
    m_cancel->show();
    show();
}

void ExportProgress::settleBeforeQuit(ExportJobs& jobs, const FinishQuestion& finish)
{
    // Also guards the front() call below, which needs at least one running job.
    if (!jobs.busy())
        return;
    // The windows that remain open here must not end the application again.
    QApplication::setQuitOnLastWindowClosed(false);
    // Named as every file name is shown: hidden characters escaped.
    const QString fileName = ItemText::line(QFileInfo(jobs.running().front().path).fileName());
    if (!(finish ? finish(fileName) : askFinish(fileName)))
        jobs.cancelAll();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quessabrin"));
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* strip = new ExportProgress(jobs, &window);
    layout->addWidget(strip);
    strip->refresh();
    // An export may have ended while the question was up, so busy() is asked again. A caller that
    // supplies its own question gets no window.
    if (jobs.busy() && !finish)
        window.show();
    QEventLoop loop;
    QObject::connect(&jobs, &ExportJobs::changed, &loop, [&jobs, &loop] {
        if (!jobs.busy())
            loop.quit();
    });
    // Checked last, since entering the loop with nothing running would wait for a change that need
    // not come.
    if (jobs.busy())
        loop.exec();
}
