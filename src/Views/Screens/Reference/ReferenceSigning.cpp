/*
 * Builds a page of two cards, signer kinds and code-signing flags, and lets a search narrow the
 * second. The flag rows are made once and then only shown or hidden. m_flagRows links the steps:
 * buildFlags() fills it in the order of CSFlags::table(), setSearch() uses table positions as
 * indexes into it, and shownFlags() reads the outcome back from the widgets.
 */
#include "Screens/Reference/ReferenceSigning.h"

#include "Analysis/ReferenceQuery.h"
#include "Components/Badges.h"
#include "Components/Card.h"
#include "Components/ScreenParts.h"
#include "Style/DisplayFormat.h"
#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using Typography::Style;

constexpr int kSigningPadding = 20;
constexpr int kSpacing = 16;
constexpr int kBadgeColumn = 90;
// Descriptions read as prose: longer lines than this are hard to follow.
constexpr int kCardMaximumWidth = 760;

// Takes its base font from the parent, so the parent must not be null.
QLabel* monospacedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Typography::monospaced(Style::callout, parent->font()));
    return label;
}

} // namespace

ReferenceSigningPage::ReferenceSigningPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reference.signing"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kSigningPadding, kSigningPadding, kSigningPadding, kSigningPadding);
    column->setSpacing(kSpacing);
    // Each card as wide as the page allows up to its maximum, on the left. A
    // row with a stretch, not a maximum alone, so the height the scroll area
    // asks for is computed at the width the card really gets.
    for (QWidget* card : {buildSigners(), buildFlags()}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        // The card takes all the width until it reaches its maximum, and the spacer gets the rest.
        // A page 1000 wide has 960 inside its padding: the card stops at 760 and 200 stay empty.
        // At 600 the card gets the full 560.
        row->addWidget(card, 1);
        row->addStretch(0);
        column->addLayout(row);
    }
    column->addStretch(1);
}

QWidget* ReferenceSigningPage::buildSigners()
{
    auto* card = new Card(QStringLiteral("Signer categories"), QStringLiteral("checkmark.seal"), this);
    card->setObjectName(QStringLiteral("reference.signers"));
    card->setMaximumWidth(kCardMaximumWidth);
    for (SignerKind kind : kAllSignerKinds) {
        auto* row = new QWidget(card);
        row->setObjectName(QStringLiteral("reference.signer"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* badgeFrame = new QWidget(row);
        // A fixed width for every badge, whatever its text, lines the descriptions up in one
        // column.
        badgeFrame->setFixedWidth(kBadgeColumn);
        auto* badgeLine = new QHBoxLayout(badgeFrame);
        badgeLine->setContentsMargins(0, 0, 0, 0);
        badgeLine->addWidget(new SignerBadge(kind, false, badgeFrame), 0, Qt::AlignLeft | Qt::AlignTop);
        badgeLine->addStretch(1);
        line->addWidget(badgeFrame, 0, Qt::AlignTop);
        QLabel* description = ScreenParts::plainLabel(
            DisplayFormat::fromUtf8(ReferenceQuery::signerDescription(kind)), Style::callout, row);
        description->setObjectName(QStringLiteral("reference.signer.description"));
        line->addWidget(description, 1, Qt::AlignTop);
        card->addWidget(row);
    }
    return card;
}

QWidget* ReferenceSigningPage::buildFlags()
{
    auto* card = new Card(QStringLiteral("Code-signing flags"), QStringLiteral("flag"), this);
    card->setObjectName(QStringLiteral("reference.flags"));
    card->setMaximumWidth(kCardMaximumWidth);
    card->contentLayout()->setSpacing(6);
    for (const CSFlags::Flag& flag : CSFlags::table()) {
        auto* row = new QWidget(card);
        row->setObjectName(QStringLiteral("reference.flag"));
        const QString name = DisplayFormat::fromUtf8(flag.name);
        // shownFlags() reads this property back, so the key must be the same in both places.
        row->setProperty("flag", name);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        QLabel* value = monospacedLabel(QString::fromStdString(ReferenceQuery::flagValue(flag.bit)), row);
        value->setObjectName(QStringLiteral("reference.flag.value"));
        Palette::useSecondaryText(value);
        line->addWidget(value, 0, Qt::AlignVCenter);
        QLabel* label = monospacedLabel(name, row);
        label->setObjectName(QStringLiteral("reference.flag.name"));
        line->addWidget(label, 1, Qt::AlignVCenter);
        card->addWidget(row);
        // One push for each table entry keeps index i in m_flagRows equal to position i in the
        // table. Skipping or reordering a row would make setSearch() show the wrong flags.
        m_flagRows.push_back(row);
    }
    return card;
}

void ReferenceSigningPage::setSearch(const QString& search)
{
    // The query returns positions in the table, not names. If it keeps 0 and 3, those two entries
    // become true and every other row is hidden. The same table must be used here as in
    // buildFlags(), or a position could fall outside the vector.
    const auto kept = ReferenceQuery::flagRows(CSFlags::table(), search.toStdString());
    std::vector<bool> shown(m_flagRows.size(), false);
    for (std::uint32_t position : kept)
        shown[position] = true;
    for (std::size_t i = 0; i < m_flagRows.size(); ++i)
        m_flagRows[i]->setVisible(shown[i]);
}

QStringList ReferenceSigningPage::shownFlags() const
{
    QStringList names;
    for (QWidget* row : m_flagRows) {
        // isHidden() tells whether the row itself was hidden. isVisible() would also be false for
        // each row while another tab covers the page.
        if (!row->isHidden())
            names.push_back(row->property("flag").toString());
    }
    return names;
}
