/*
 * Builds a collapsible card for one process and keeps its two navigation buttons in step with the
 * store. Local helpers make the header and the rows, which the constructor passes to the Expander
 * base before it adds the buttons to the content's layout. The details come from the process
 * handed in, while node() looks its key up in the store afresh for each visibility update and each
 * click, so the card keeps no node pointer between them.
 */
#include "Components/ProcessCard.h"

#include "Components/Badges.h"
#include "Components/ElidedLabel.h"
#include "Components/InspectorText.h"
#include "Components/KeyValueRow.h"
#include "Items/ItemText.h"
#include "Store/EventStore.h"
#include "Store/ProcessSelection.h"
#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QWidget* makeHeader(const QString& title, const ESProcessInfo& process)
{
    auto* header = new QWidget;
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("processCard.title"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(Typography::font(Typography::Style::headline));
    layout->addWidget(titleLabel);
    auto* name
        = new ElidedLabel(ItemText::line(process.name()), Qt::ElideMiddle); // bounded before it is converted
    name->setObjectName(QStringLiteral("processCard.name"));
    name->setFont(Typography::monospaced(Typography::Style::callout));
    Palette::useSecondaryText(name);
    // The stretch of 1 gives the name the spare width, so the badges after it sit at the right
    // end.
    layout->addWidget(name, 1);
    layout->addWidget(new SignerBadge(process.signer(), false));
    if (process.isESClient) {
        BadgeStyle badge;
        badge.text = QStringLiteral("ES client");
        badge.tint = Palette::Tint::of(Palette::Named::blue);
        badge.backgroundOpacity = 0.12;
        badge.style = Typography::Style::caption2;
        badge.semibold = true;
        badge.paddingH = 5;
        badge.paddingV = 1;
        auto* client = new BadgeWidget(badge);
        client->setObjectName(QStringLiteral("processCard.esClient"));
        layout->addWidget(client);
    }
    return header;
}

QWidget* makeRows(const std::shared_ptr<const ESProcessInfo>& process, const UserResolver& users)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    for (InspectorText::Row& row : InspectorText::processRows(*process, users)) {
        // A row without a `whole` view leaves this function empty. Otherwise the lambda takes its
        // own copy of the row, because `row` ends with the loop while the widget lives on.
        KeyValueRow::WholeValue whole;
        if (!row.whole.empty()) // the view points into *process, which the copy keeps alive
            whole = [process, row] { return row.wholeValue(); };
        layout->addWidget(new KeyValueRow(row.key, row.value, std::move(whole), row.monospaced));
    }
    return content;
}

} // namespace

// `process` must not be null: the base initialiser and m_key both dereference it. The base is
// built first, so `process` is not moved there and is still valid for the key.
ProcessCard::ProcessCard(const QString& title, std::shared_ptr<const ESProcessInfo> process, bool collapsed,
    EventStore& store, ProcessSelection& selection, const UserResolver& users, QWidget* parent)
    : Expander(makeHeader(title, *process), makeRows(process, users), !collapsed, parent)
    , m_title(title)
    , m_key{process->pid, process->pidversion}
    , m_store(store)
    , m_selection(selection)
{
    setObjectName(QStringLiteral("processCard"));
    // One holder for both buttons lets updateButtons() show or hide them together.
    m_buttons = new QWidget(content());
    m_buttons->setObjectName(QStringLiteral("processCard.buttons"));
    auto* buttonLayout = new QHBoxLayout(m_buttons);
    buttonLayout->setContentsMargins(0, 4, 0, 0);
    buttonLayout->setSpacing(6);
    const QFont small = Typography::font(Typography::Style::callout);
    auto* events = new QPushButton(QStringLiteral("Process Events"), m_buttons);
    events->setObjectName(QStringLiteral("processCard.events"));
    auto* tree = new QPushButton(QStringLiteral("Show in Tree"), m_buttons);
    tree->setObjectName(QStringLiteral("processCard.tree"));
    for (QPushButton* button : {events, tree}) {
        button->setFont(small);
        // In a dialog, an auto-default button could be triggered by Return.
        button->setAutoDefault(false);
        // Never squeezed below the height its text needs.
        button->setMinimumHeight(button->sizeHint().height());
        buttonLayout->addWidget(button);
    }
    buttonLayout->addStretch();
    content()->layout()->addWidget(m_buttons);
    // Nothing runs after either action: it may change the screen and replace this card.
    connect(events, &QPushButton::clicked, this, &ProcessCard::showProcessEvents);
    connect(tree, &QPushButton::clicked, this, &ProcessCard::showInTree);
    // node() depends on the key index and on the processes, so a change to either can make the
    // buttons appear or vanish.
    connect(&m_store, &EventStore::processIDByKeyChanged, this, &ProcessCard::updateButtons);
    connect(&m_store, &EventStore::processesChanged, this, &ProcessCard::updateButtons);
    // The signals report later changes only, so the first state is set here.
    updateButtons();
}

// Goes from key to id, then from id to node. The key pairs pid with pidversion: a card for pid
// 412, version 7 does not match a later process with pid 412, version 8.
const ProcessNode* ProcessCard::node() const
{
    const auto& ids = m_store.processIDByKey();
    const auto found = ids.find(m_key);
    return found == ids.end() ? nullptr : m_store.process(found->second);
}

void ProcessCard::updateButtons()
{
    m_buttons->setVisible(node() != nullptr);
}

void ProcessCard::showProcessEvents()
{
    if (const ProcessNode* found = node())
        m_store.showProcessEvents(*found);
}

void ProcessCard::showInTree()
{
    const ProcessNode* found = node();
    if (!found)
        return;
    // The id is read from the node before the screen changes. When the processes screen is already
    // up, only the selection is set.
    m_selection.setId(raw(found->id));
    if (m_store.screen() != Screen::processes)
        m_store.setScreen(Screen::processes);
}
