#pragma once

#include "Model/CaptureSource.h"

#include <QScrollArea>

class QLabel;

// The detail pane of the capture files screen: one capture's path, the
// versions seen, and either the clean sentence or its first issues. Built
// afresh for each selection from a copy of the record. GUI thread.
class SourceDetail : public QScrollArea {
    Q_OBJECT

public:
    // Issue lines listed, the first of the capture's issues; the rest are not
    // mentioned, except the count of those the reader itself left out.
    static constexpr std::size_t kIssueLines = 50;
    static constexpr int kHeight = 220;

    // `changedOnDisk`: the capture's file changed on disk since it was opened.
    explicit SourceDetail(const CaptureSource& source, bool changedOnDisk = false, QWidget* parent = nullptr);

    SourceID sourceID() const { return m_id; }
    bool changedOnDisk() const { return m_changedOnDisk; }
    // The issue lines shown, one a line; empty for a clean capture.
    QString issueText() const;

private:
    SourceID m_id;
    bool m_changedOnDisk = false;
    QLabel* m_issues = nullptr;
};
