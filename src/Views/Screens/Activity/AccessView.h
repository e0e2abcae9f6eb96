#pragma once

#include "Analysis/AccessActivity.h"
#include "Screens/Activity/ActivityScreen.h"

// The access and privilege screen: logins and their origins, privilege
// raises, account, privacy and background-item changes, over all loaded
// events (not the events screen's filter). Its cards count every access
// event of the store, whatever the kind, toggle or search. GUI thread.
class AccessView : public ActivityScreen {
    Q_OBJECT

public:
    explicit AccessView(AppServices& services, QWidget* parent = nullptr);

    static std::vector<EventColumn> columns();
    AccessActivity::Query query() const;

protected:
    Job makeJob(bool withCards) const override;
    void cardRowSelected(std::size_t card, const CountItem& item) override;

private:
    QComboBox* m_kind = nullptr;
    QCheckBox* m_failuresOnly = nullptr;
};
