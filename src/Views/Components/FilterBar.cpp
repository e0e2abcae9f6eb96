/*
 * Builds the bar of controls that shows and edits the event store's filter. The store holds the
 * one filter: a control packs its edit as steps, FilterBarRules::apply runs each on a copy and
 * hands it back through setFilter, and filterChanged brings refresh to redraw the result picker,
 * the buttons and the chips from it. Clear All skips the steps and sets a default filter. The two
 * menus are filled as they open, so check marks and counts follow the store at that moment. The
 * functions that turn a filter into label and chip texts touch no widget.
 */
#include "Components/FilterBar.h"

#include "Components/FilterChip.h"
#include "Components/FlowLayout.h"
#include "ES/ESCatalog.h"
#include "ES/UserResolver.h"
#include "Items/ItemText.h"
#include "Store/EventStore.h"
#include "Style/ActionText.h"
#include "Style/DisplayFormat.h"
#include "Style/Palette.h"
#include "Style/Symbols.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

namespace {

using DisplayFormat::fromUtf8;

constexpr int kLeastChipRoom = 160;

QIcon symbolIcon(const QWidget* widget, const char* name)
{
    return Symbols::icon(QString::fromLatin1(name), Palette::text(widget->palette()));
}

// A section title that every widget style draws (some styles leave
// QMenu::addSection's text out).
void addSectionTitle(QMenu& menu, const QString& title)
{
    auto* label = new QLabel(title, &menu);
    label->setTextFormat(Qt::PlainText);
    label->setContentsMargins(10, 6, 10, 2);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    Palette::useSecondaryText(label);
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(label);
    action->setEnabled(false);
    menu.addAction(action);
}

} // namespace

namespace FilterBarRules {

// Names the chosen categories in raw value order, whatever order the filter holds them in, and
// adds a count for the types rather than their names. Two types and no category read "2 type(s)";
// the categories come first when both are set.
QString categoryLabel(const EventFilter& filter)
{
    if (filter.categories.empty() && filter.types.empty())
        return QStringLiteral("All events");
    std::vector<ESCategory> chosen(filter.categories.begin(), filter.categories.end());
    std::stable_sort(
        chosen.begin(), chosen.end(), [](ESCategory a, ESCategory b) { return rawValue(a) < rawValue(b); });
    QStringList entries;
    for (ESCategory category : chosen)
        entries.append(fromUtf8(Palette::categoryStyle(category).label));
    if (!filter.types.empty())
        entries.append(QString::number(filter.types.size()) + QStringLiteral(" type(s)"));
    return entries.join(QStringLiteral(", "));
}

// Each chip pairs a text with the steps that undo just that part of the filter. Result, categories
// and untrustedOnly get no chip, as refresh shows them on their own controls; a filter with
// nothing else set gives an empty list.
std::vector<Chip> chips(const EventFilter& filter, const UserResolver& users)
{
    std::vector<Chip> result;
    if (filter.label
        && (filter.eventIDs || filter.pid || filter.processID || !filter.types.empty() || filter.start
            || filter.user)) {
        // One chip stands for the whole group here, and removing it clears the group. The label
        // goes last, so the filters passed to the store on the way still carry it. Result,
        // categories and untrustedOnly are left as they were.
        result.push_back({ItemText::line(*filter.label),
            {
                [](EventFilter& f) { f.eventIDs.reset(); },
                [](EventFilter& f) { f.pid.reset(); },
                [](EventFilter& f) { f.processID.reset(); },
                [](EventFilter& f) { f.types.clear(); },
                [](EventFilter& f) { f.start.reset(); },
                [](EventFilter& f) { f.end.reset(); },
                [](EventFilter& f) { f.user.reset(); },
                [](EventFilter& f) { f.label.reset(); },
            }});
        return result;
    }
    if (filter.pid)
        result.push_back(
            {QStringLiteral("pid ") + QString::number(*filter.pid), {[](EventFilter& f) { f.pid.reset(); }}});
    if (filter.processID)
        result.push_back({QStringLiteral("process"), {[](EventFilter& f) { f.processID.reset(); }}});
    if (filter.user) {
        // An unset id shows as a dash, and an id without a known name as its number: 501 gives
        // "user 501".
        const QString name = *filter.user == kUnsetID
            ? QStringLiteral("\u2014")
            : ItemText::line(users.name(*filter.user).value_or(std::to_string(*filter.user)));
        result.push_back({QStringLiteral("user ") + name, {[](EventFilter& f) { f.user.reset(); }}});
    }
    if (!filter.types.empty()) {
        // The set is ordered by name already; titles follow that order.
        QStringList titles;
        for (const std::string& name : filter.types) {
            // A type the catalog doesn't know still gets its place, under its raw name. The types
            // share one chip, so two types read as two titles joined by a comma and go together
            // when it is removed.
            const ESEventType* type = ESCatalog::shared().find(name);
            titles.append(type ? QString::fromStdString(type->title()) : ItemText::line(name));
        }
        result.push_back({titles.join(QStringLiteral(", ")), {[](EventFilter& f) { f.types.clear(); }}});
    }
    // One bound is enough for this chip, and removing it clears both.
    if (filter.start || filter.end)
        result.push_back({QStringLiteral("time window"),
            {[](EventFilter& f) { f.start.reset(); }, [](EventFilter& f) { f.end.reset(); }}});
    if (filter.eventIDs)
        result.push_back({QStringLiteral("selected events"), {[](EventFilter& f) { f.eventIDs.reset(); }}});
    return result;
}

// Built once, on first use, and in a fixed order: rebuildPresetsMenu sets the last entry apart and
// refers to entries by index. Steps replace the fields they name and leave the others alone, so
// "File changes" picked after "Unsigned & ad-hoc code" swaps the types but keeps untrustedOnly
// set.
const std::vector<Preset>& presets()
{
    using Types = std::set<std::string, std::less<>>;
    auto setTypes = [](Types types) { return [types](EventFilter& f) { f.types = types; }; };
    static const std::vector<Preset> list{
        {QStringLiteral("Process executions"), {setTypes({"exec"})}},
        {QStringLiteral("Unsigned & ad-hoc code"),
            {setTypes({"exec"}), [](EventFilter& f) { f.untrustedOnly = true; }}},
        {QStringLiteral("File changes"),
            {setTypes({"create", "rename", "unlink", "write", "setmode", "setowner", "deleteextattr",
                "copyfile", "link", "truncate"})}},
        {QStringLiteral("Logins & privilege"), {[](EventFilter& f) {
             f.categories = {ESCategory::auth, ESCategory::account};
         }}},
        {QStringLiteral("Persistence & privacy"),
            {setTypes({"btm_launch_item_add", "btm_launch_item_remove", "tcc_modify", "profile_add",
                "profile_remove"})}},
        {QStringLiteral("Cross-process access"),
            {setTypes({"get_task", "remote_thread_create", "trace", "signal", "proc_suspend_resume"})}},
        {QStringLiteral("Failures only"), {[](EventFilter& f) { f.result = ResultFilter::failure; }}},
    };
    return list;
}

// Each step starts from the filter the store holds at that point, so later steps build on earlier
// ones. The store gets one setFilter per step: removing a time window chip makes two calls, the
// first with start cleared and end not yet touched. An empty list changes nothing.
void apply(EventStore& store, const std::vector<Step>& steps)
{
    for (const Step& step : steps) {
        EventFilter filter = store.filter();
        step(filter);
        store.setFilter(std::move(filter));
    }
}

} // namespace FilterBarRules

FilterBar::FilterBar(EventStore& store, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("filterBar"));
    setAutoFillBackground(true);
    // One row while it fits; in a narrow pane the controls wrap onto a second
    // line rather than overlapping, and the chips take the rest of theirs.
    auto* row = new FlowLayout(this, 10, 6);
    row->setContentsMargins(12, 8, 12, 8);
    row->setStretchLast(true);

    row->addWidget(buildResultPicker());

    m_categories = new QToolButton(this);
    m_categories->setObjectName(QStringLiteral("filterBar.categories"));
    m_categories->setIcon(symbolIcon(this, "square.stack.3d.up"));
    m_categories->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_categories->setPopupMode(QToolButton::InstantPopup);
    m_categoriesMenu = new QMenu(m_categories);
    m_categoriesMenu->setObjectName(QStringLiteral("filterBar.categories.menu"));
    m_categories->setMenu(m_categoriesMenu);
    // Filling the menu on opening keeps its check marks and event counts current without work on
    // each filter change.
    connect(m_categoriesMenu, &QMenu::aboutToShow, this, &FilterBar::rebuildCategoriesMenu);
    row->addWidget(m_categories);

    m_presets = new QToolButton(this);
    m_presets->setObjectName(QStringLiteral("filterBar.presets"));
    m_presets->setText(QStringLiteral("Presets"));
    m_presets->setIcon(symbolIcon(this, "wand.and.stars"));
    m_presets->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_presets->setPopupMode(QToolButton::InstantPopup);
    m_presetsMenu = new QMenu(m_presets);
    m_presetsMenu->setObjectName(QStringLiteral("filterBar.presets.menu"));
    m_presets->setMenu(m_presetsMenu);
    connect(m_presetsMenu, &QMenu::aboutToShow, this, &FilterBar::rebuildPresetsMenu);
    row->addWidget(m_presets);

    m_untrusted = new QToolButton(this);
    m_untrusted->setObjectName(QStringLiteral("filterBar.untrusted"));
    m_untrusted->setText(QStringLiteral("Untrusted"));
    m_untrusted->setIcon(symbolIcon(this, "xmark.seal"));
    m_untrusted->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_untrusted->setCheckable(true);
    m_untrusted->setToolTip(QStringLiteral("Only events whose acting process is ad-hoc signed or unsigned"));
    // clicked comes from the user's click but not from setChecked, so refresh can set the button
    // without writing the filter again.
    connect(m_untrusted, &QToolButton::clicked, this, [this](bool on) {
        FilterBarRules::apply(m_store, {[on](EventFilter& f) { f.untrustedOnly = on; }});
    });
    row->addWidget(m_untrusted);

    // Chips and Clear All share one widget, so the flow layout wraps them as one item and
    // stretches it over the rest of the line; within it the chips take the spare width.
    auto* trailing = new QWidget(this);
    trailing->setObjectName(QStringLiteral("filterBar.trailing"));
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(10);
    trailingRow->addWidget(buildChipArea(), 1);
    m_clearAll = new QToolButton(trailing);
    m_clearAll->setObjectName(QStringLiteral("filterBar.clearAll"));
    m_clearAll->setText(QStringLiteral("Clear All"));
    m_clearAll->setAutoRaise(true);
    connect(m_clearAll, &QToolButton::clicked, this, [this] { m_store.setFilter(EventFilter{}); });
    trailingRow->addWidget(m_clearAll);
    // Room for a chip or two before the chips wrap onto a line of their own.
    trailing->setMinimumWidth(kLeastChipRoom);
    row->addWidget(trailing);

    connect(&m_store, &EventStore::filterChanged, this, &FilterBar::refresh);
    // A click toggles the button before the store answers; an unchanged
    // filter (the same segment clicked again) restores it here.
    connect(m_untrusted, &QToolButton::clicked, this, &FilterBar::refresh);
    // Slots run in the order they were connected, so refresh comes after the slot from
    // buildResultPicker, which has already given the store the new value.
    connect(m_result, &QButtonGroup::idClicked, this, &FilterBar::refresh);
    // Fills the controls for the first time. It reads the picker, the buttons and the chip layout,
    // so it has to follow their creation.
    refresh();
    // The height comes from the size hint of Clear All rather than from the chips, so the chip
    // area keeps its height with no chips in it.
    m_chipArea->setFixedHeight(m_clearAll->sizeHint().height());
}

namespace {

// Some styles draw a checked button barely apart from an unchecked one on a
// dark palette; the accent colour and a heavier weight mark it everywhere.
void markChecked(QAbstractButton* button)
{
    const bool on = button->isChecked();
    QFont font = button->font();
    font.setWeight(on ? QFont::DemiBold : QFont::Normal);
    button->setFont(font);
    // Starting from the parent's palette drops the accent colour set on an earlier call, which the
    // button's own palette would keep after unchecking. The font weight is set both ways for the
    // same reason.
    QPalette palette = button->parentWidget() ? button->parentWidget()->palette() : button->palette();
    if (on)
        palette.setColor(QPalette::ButtonText, Palette::accent(palette));
    button->setPalette(palette);
}

} // namespace

QWidget* FilterBar::buildResultPicker()
{
    // The result picker: three exclusive buttons drawn as one segmented control.
    auto* picker = new QWidget(this);
    picker->setObjectName(QStringLiteral("filterBar.result"));
    picker->setFixedWidth(210);
    picker->setToolTip(QStringLiteral(
        "Success/failure applies to events that report an outcome (logins, sudo, OD changes\u2026)"));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_result = new QButtonGroup(this);
    m_result->setExclusive(true);
    for (ResultFilter value : kAllResultFilters) {
        auto* button = new QToolButton(picker);
        button->setText(ActionText::of(rawValue(value)));
        button->setObjectName(QStringLiteral("filterBar.result.") + fromUtf8(rawValue(value)));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segments->addWidget(button);
        // The enum value doubles as the button id: the idClicked slot casts it back to a
        // ResultFilter, and refresh finds the button for the current result with it.
        m_result->addButton(button, static_cast<int>(value));
    }
    connect(m_result, &QButtonGroup::idClicked, this, [this](int id) {
        FilterBarRules::apply(m_store, {[id](EventFilter& f) { f.result = static_cast<ResultFilter>(id); }});
    });
    return picker;
}

QWidget* FilterBar::buildChipArea()
{
    m_chipArea = new QScrollArea(this);
    m_chipArea->setObjectName(QStringLiteral("filterBar.chips"));
    m_chipArea->setFrameShape(QFrame::NoFrame);
    m_chipArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipArea->setWidgetResizable(true);
    m_chipArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_chipArea->viewport()->setAutoFillBackground(false);
    m_chipRow = new QWidget(m_chipArea);
    m_chipRow->setAutoFillBackground(false);
    m_chipLayout = new QHBoxLayout(m_chipRow);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chipLayout->setSpacing(6);
    // This stretch keeps the chips to the left and stays the last item: rebuildChips removes what
    // is before it and inserts new chips in front of it.
    m_chipLayout->addStretch(1);
    m_chipArea->setWidget(m_chipRow);
    scrollChipsSideways(*m_chipArea);
    return m_chipArea;
}

// Copies the store's filter into the controls and writes nothing back, so it can run after a
// change as well as after a click that changed nothing.
void FilterBar::refresh()
{
    const EventFilter& filter = m_store.filter();
    if (QAbstractButton* button = m_result->button(static_cast<int>(filter.result)))
        button->setChecked(true);
    for (QAbstractButton* button : m_result->buttons())
        markChecked(button);
    m_categories->setText(ActionText::of(FilterBarRules::categoryLabel(filter)));
    m_untrusted->setChecked(filter.untrustedOnly);
    markChecked(m_untrusted);
    m_clearAll->setVisible(filter.isActive());
    rebuildChips();
}

void FilterBar::rebuildChips()
{
    // Stops at one item, the stretch. takeAt hands over the layout item, and deleting that does
    // not delete its widget, so each is disposed of separately; the widget waits for the event
    // loop, as a rebuild can be reached from a chip's own callback through the store.
    while (m_chipLayout->count() > 1) {
        QLayoutItem* item = m_chipLayout->takeAt(0);
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    int at = 0;
    for (FilterBarRules::Chip& chip : FilterBarRules::chips(m_store.filter(), m_store.users())) {
        // The chip calls back after its click has been handled; the bar
        // outlives it only until the next rebuild, so the store is captured.
        EventStore* store = &m_store;
        // The steps move into the callback, since the list they come from ends with this loop.
        auto* widget = new FilterChip(
            chip.text, [store, steps = std::move(chip.remove)] { FilterBarRules::apply(*store, steps); },
            m_chipRow);
        widget->setObjectName(QStringLiteral("filterBar.chip"));
        m_chipLayout->insertWidget(at++, widget);
    }
}

void FilterBar::rebuildCategoriesMenu()
{
    QMenu& menu = *m_categoriesMenu;
    menu.clear();
    const EventFilter& filter = m_store.filter();
    for (ESCategory category : kAllCategories) {
        const Palette::CategoryStyle& look = Palette::categoryStyle(category);
        QAction* toggle = menu.addAction(ActionText::of(look.title));
        toggle->setIcon(Symbols::icon(fromUtf8(look.symbol), look.tint.resolve(palette())));
        toggle->setCheckable(true);
        toggle->setChecked(filter.categories.contains(category));
        toggle->setObjectName(QStringLiteral("category.") + fromUtf8(rawValue(category)));
        // Connected after setChecked, so putting the current state on the entry doesn't count as a
        // toggle. Entries combine: switching on a second category adds to the first.
        connect(toggle, &QAction::toggled, this, [this, category](bool on) {
            FilterBarRules::apply(m_store, {[category, on](EventFilter& f) {
                if (on)
                    f.categories.insert(category);
                else
                    f.categories.erase(category);
            }});
        });
    }
    menu.addSeparator();
    QMenu* types = menu.addMenu(QStringLiteral("Event Types"));
    types->setObjectName(QStringLiteral("filterBar.types.menu"));
    const auto& counts = m_store.stats().typeCounts;
    for (ESCategory category : kAllCategories) {
        addSectionTitle(*types, fromUtf8(Palette::categoryStyle(category).title));
        for (const ESEventType& type : ESCatalog::shared().typesIn(category)) {
            const auto count = counts.find(type.name);
            // Types without a count in the store's statistics are left out, while the section
            // title of their category stays. A count of 1200 is shown as "(1200)" after the title.
            if (count == counts.end())
                continue;
            QAction* toggle
                = types->addAction(ActionText::of(QString::fromStdString(type.title()) + QStringLiteral(" (")
                    + QString::number(static_cast<qlonglong>(count->second)) + QStringLiteral(")")));
            toggle->setCheckable(true);
            toggle->setChecked(filter.types.contains(type.name));
            toggle->setObjectName(QStringLiteral("type.") + QString::fromStdString(type.name));
            // The name is copied, as the callback runs after the loop's variable is gone; it adds
            // or removes one type and keeps the rest.
            connect(toggle, &QAction::toggled, this, [this, name = type.name](bool on) {
                FilterBarRules::apply(m_store, {[name, on](EventFilter& f) {
                    if (on)
                        f.types.insert(name);
                    else
                        f.types.erase(name);
                }});
            });
        }
    }
    if (!filter.categories.empty() || !filter.types.empty()) {
        menu.addSeparator();
        QAction* clear = menu.addAction(ActionText::of(QStringLiteral("Clear Categories & Types")));
        clear->setObjectName(QStringLiteral("filterBar.clearCategories"));
        connect(clear, &QAction::triggered, this, [this] {
            FilterBarRules::apply(m_store,
                {[](EventFilter& f) { f.categories.clear(); }, [](EventFilter& f) { f.types.clear(); }});
        });
    }
}

void FilterBar::rebuildPresetsMenu()
{
    QMenu& menu = *m_presetsMenu;
    menu.clear();
    const auto& list = FilterBarRules::presets();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The separator goes before the last of the list, "Failures only", which filters by result
        // rather than by type or category.
        if (i + 1 == list.size())
            menu.addSeparator();
        QAction* action = menu.addAction(ActionText::of(list[i].title));
        connect(action, &QAction::triggered, this,
            [this, i] { FilterBarRules::apply(m_store, FilterBarRules::presets()[i].steps); });
    }
}
