#pragma once

#include "Model/EventFilter.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class EventStore;
class QButtonGroup;
class QHBoxLayout;
class QMenu;
class QScrollArea;
class QToolButton;
class UserResolver;

// The rules of the filter bar, apart from its widgets. An edit is a list of
// steps; each step copies the store's filter, changes it and assigns it back,
// so a click of several steps still ends in one refilter (the store debounces).
namespace FilterBarRules {

using Step = std::function<void(EventFilter&)>;

// "All events", or the chosen categories' short labels in raw-name order and
// "<n> type(s)", joined with ", ".
QString categoryLabel(const EventFilter& filter);

struct Chip {
    QString text;
    std::vector<Step> remove;
};
// One label chip, or the field chips in their order.
std::vector<Chip> chips(const EventFilter& filter, const UserResolver& users);

struct Preset {
    QString title;
    std::vector<Step> steps;
};
// The seven presets; a divider goes before the last.
const std::vector<Preset>& presets();

void apply(EventStore& store, const std::vector<Step>& steps);

} // namespace FilterBarRules

// The strip above the events table: the result picker, the categories and
// presets menus, the untrusted toggle, the criteria as removable chips and
// "Clear All". It holds no state: it shows the store's filter and statistics
// and every action assigns the store's filter. GUI thread.
class FilterBar : public QWidget {
    Q_OBJECT

public:
    explicit FilterBar(EventStore& store, QWidget* parent = nullptr);

    // The menus' content, rebuilt each time they open.
    void rebuildCategoriesMenu();
    void rebuildPresetsMenu();

private:
    QWidget* buildResultPicker();
    QWidget* buildChipArea();
    void refresh();
    void rebuildChips();

    EventStore& m_store;
    QButtonGroup* m_result = nullptr;
    QToolButton* m_categories = nullptr;
    QMenu* m_categoriesMenu = nullptr;
    QToolButton* m_presets = nullptr;
    QMenu* m_presetsMenu = nullptr;
    QToolButton* m_untrusted = nullptr;
    QScrollArea* m_chipArea = nullptr;
    QWidget* m_chipRow = nullptr;
    QHBoxLayout* m_chipLayout = nullptr;
    QToolButton* m_clearAll = nullptr;
};
