#pragma once

#include "Components/Expander.h"
#include "Model/ESEvent.h"

#include <QString>

#include <memory>
#include <optional>

class EventStore;
class ProcessSelection;
class QPushButton;
class UserResolver;
struct ProcessNode;

// One process of an event: a disclosure whose header shows the title, the
// executable's name, the signer badge and an "ES client" capsule, and whose
// rows list the process's identity, users, session and signing. While the
// process is a node of the store's process tree, two buttons lead to its
// events and to its place in the tree. A long capture text shows by its
// beginning; the card holds `process` (usually inside its shared event) so
// that a copy of a row converts the whole text only then. GUI thread.
class ProcessCard : public Expander {
    Q_OBJECT

public:
    ProcessCard(const QString& title, std::shared_ptr<const ESProcessInfo> process, bool collapsed,
        EventStore& store, ProcessSelection& selection, const UserResolver& users, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    // The node of the card's (pid, pid version) in the store's tree, if any.
    const ProcessNode* node() const;

    // "Process Events": the events screen filtered to this process.
    void showProcessEvents();
    // "Show in Tree": the hand-off first, then the processes screen.
    void showInTree();

private:
    void updateButtons();

    QString m_title;
    ProcessKey m_key;
    EventStore& m_store;
    ProcessSelection& m_selection;
    QWidget* m_buttons = nullptr;
};
