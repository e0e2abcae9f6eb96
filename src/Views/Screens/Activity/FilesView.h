#pragma once

#include "Analysis/FileActivity.h"
#include "Screens/Activity/ActivityScreen.h"

class QCheckBox;
class QComboBox;

// The file activity screen: which directories and programs changed files,
// with which operations, over all loaded events (not the events screen's
// filter). GUI thread.
class FilesView : public ActivityScreen {
    Q_OBJECT

public:
    explicit FilesView(AppServices& services, QWidget* parent = nullptr);

    static std::vector<EventColumn> columns();
    FileActivity::Query query() const;

protected:
    Job makeJob(bool withCards) const override;
    void cardRowSelected(std::size_t card, const CountItem& item) override;

private:
    QComboBox* m_operation = nullptr;
    QCheckBox* m_hideCaches = nullptr;
};
