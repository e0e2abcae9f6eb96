/*
 * Lays out one capture's record as a scrolling page of fixed height: path and versions on top, a
 * warning if the file has changed since, then either a sentence of success or the list of decode
 * issues. All of it is done once, in the constructor, and nothing refreshes the page later.
 * SourcesView therefore compares the pane's id and changed flag with the current selection, and
 * builds a new pane when either differs.
 */
#include "Screens/Sources/SourceDetail.h"

#include "Components/KeyValueRow.h"
#include "Components/ScreenParts.h"
#include "Components/SymbolLabel.h"
#include "Items/CaptureSourcesModel.h"
#include "Style/DisplayFormat.h"
#include "Style/Typography.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

SourceDetail::SourceDetail(const CaptureSource& source, bool changedOnDisk, QWidget* parent)
    : QScrollArea(parent)
    , m_id(source.id)
    , m_changedOnDisk(changedOnDisk)
{
    setObjectName(QStringLiteral("sources.detail"));
    // The height is fixed, so a long issue list scrolls inside the pane and takes no room from the
    // table above it.
    setFixedHeight(kHeight);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is there at all times keeps the viewport's width the same for short and long
    // pages, so wrapped text breaks at the same places.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("sources.detail.page"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    const QString path = source.path ? DisplayFormat::fromUtf8(*source.path) : QStringLiteral("in-memory");
    auto* pathRow = new KeyValueRow(QStringLiteral("Path"), path, true, page);
    pathRow->setObjectName(QStringLiteral("sources.detail.path"));
    column->addWidget(pathRow);
    auto* schemas = new KeyValueRow(QStringLiteral("Schema versions"),
        CaptureSourcesModel::versionList(source.schemaVersions), false, page);
    schemas->setObjectName(QStringLiteral("sources.detail.schemas"));
    column->addWidget(schemas);
    auto* messages = new KeyValueRow(QStringLiteral("Message versions"),
        CaptureSourcesModel::versionList(source.messageVersions), false, page);
    messages->setObjectName(QStringLiteral("sources.detail.messages"));
    column->addWidget(messages);

    // Separate from the decode result below: a capture that decoded without issues can still show
    // this warning.
    if (changedOnDisk) {
        SymbolLabel::Look look;
        look.symbolTint = Palette::Tint::of(Palette::Named::orange);
        look.textTint = look.symbolTint;
        auto* changed = new SymbolLabel(QStringLiteral("exclamationmark.triangle"),
            QStringLiteral(
                "The file changed on disk after it was opened; what is shown is what was read then."),
            look, page);
        changed->setObjectName(QStringLiteral("sources.detail.changed"));
        column->addWidget(changed);
    }
    if (source.issues.empty()) {
        SymbolLabel::Look look;
        look.symbolTint = Palette::Tint::of(Palette::Named::green);
        look.textTint = look.symbolTint;
        auto* clean = new SymbolLabel(QStringLiteral("checkmark.seal"),
            QStringLiteral("Every JSON object decoded as an Endpoint Security message."), look, page);
        clean->setObjectName(QStringLiteral("sources.detail.clean"));
        column->addWidget(clean);
    } else {
        auto* heading
            = ScreenParts::plainLabel(QStringLiteral("Decode issues"), Typography::Style::headline, page);
        heading->setObjectName(QStringLiteral("sources.detail.issuesHeading"));
        heading->setWordWrap(false);
        column->addWidget(heading);
        QStringList lines;
        // At most kIssueLines are listed: 3 kept issues give 3 lines, 70 give 50. The closing
        // count starts from the total, so with issueCount() at 1200 and 50 lines shown it reports
        // 1150.
        const std::size_t shown = std::min(source.issues.size(), kIssueLines);
        for (std::size_t i = 0; i < shown; ++i)
            lines.append(DisplayFormat::fromUtf8(issueLine(source.issues[i])));
        // Past the reader's cap the rest were never kept; say how many are not
        // listed, the kept ones past the first lines included.
        if (source.issuesLeftOut > 0)
            lines.append(DisplayFormat::integer(source.issueCount() - static_cast<std::int64_t>(shown))
                + QStringLiteral(" more issues left out"));
        // Created in this branch alone; for a capture without issues the member stays null, which
        // issueText() relies on.
        m_issues = new QLabel(page);
        m_issues->setObjectName(QStringLiteral("sources.detail.issues"));
        m_issues->setTextFormat(Qt::PlainText); // issue messages quote capture content
        m_issues->setFont(Typography::monospaced(Typography::Style::caption, font()));
        m_issues->setWordWrap(true);
        m_issues->setText(lines.join(QLatin1Char('\n')));
        ScreenParts::makeSelectable(m_issues);
        column->addWidget(m_issues);
    }
    // Takes up the spare height, so that a short page keeps its rows together at the top.
    column->addStretch(1);
    // Comes after the layout is in place, as QScrollArea requires, and hands the page over to the
    // scroll area.
    setWidget(page);
}

QString SourceDetail::issueText() const
{
    return m_issues ? m_issues->text() : QString();
}
