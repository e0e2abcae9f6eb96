#pragma once

#include "Model/Screen.h"
#include "Screens/ScreenView.h"

class Dialogs;
class EventStore;
class QLabel;

// The welcome page shown in place of an analysis screen while no events are
// loaded: three tiles (open a capture, go to live capture, load the sample),
// a tip about drops and a link to the setup guide. It reads nothing; its
// actions use only the store.
class EmptyStateView : public ScreenView {
    Q_OBJECT

public:
    // `screen` is the analysis screen it stands in for; it names the page.
    EmptyStateView(Screen screen, EventStore& store, Dialogs& dialogs, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintSymbol();

    QLabel* m_symbol = nullptr;
};
