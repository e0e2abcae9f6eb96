/*
 * Shows one checkbox per catalogued event type but keeps no selection of its own: the choice lives
 * in the LiveMonitor. A click or a preset writes a whole new set to the monitor, and its
 * selectedEventsChanged signal leads to updateBoxes(), which redraws ticks, enabled states and the
 * count. The second input is the set of supported types, fetched on a worker by startListing() and
 * stored by setSupported(), which ends in the same updateBoxes(). An empty supported set means
 * "unknown" and restricts nothing.
 */
#include "Screens/Events/EventPicker.h"

#include "Components/ScreenParts.h"
#include "Live/ESSystemStatus.h"
#include "Live/LiveMonitor.h"
#include "Style/ActionText.h"
#include "Style/DisplayFormat.h"
#include "Style/Palette.h"
#include "Style/Symbols.h"
#include "Style/Typography.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// The order at the end matters: buildGrid() fills m_boxes and the footer creates m_count, and
// updateBoxes() needs both. The listing starts last, so the ticks are already right while the
// answer is pending.
EventPicker::EventPicker(LiveMonitor& live, QWidget* parent, Listing listing)
    : QDialog(parent)
    , m_live(live)
    , m_listing(std::move(listing))
{
    setObjectName(QStringLiteral("eventPicker"));
    setWindowTitle(QStringLiteral("Event types to capture"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(620, 640);
    // Path and timeout are read here, on the GUI thread, and copied into the function, so the
    // worker never touches the monitor.
    if (!m_listing) {
        const QString eslogger = live.esloggerPath();
        const auto timeout = live.listEventsTimeout();
        m_listing = [eslogger, timeout] { return ESSystemStatus::supportedEventTypes(eslogger, timeout); };
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    QLabel* title = ScreenParts::plainText(QStringLiteral("Event types to capture"), this);
    title->setObjectName(QStringLiteral("eventPicker.title"));
    title->setFont(Typography::weighted(Typography::font(Typography::Style::title3), QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    m_presets = new QPushButton(QStringLiteral("Presets"), this);
    m_presets->setObjectName(QStringLiteral("eventPicker.presets"));
    // A button in a dialog is auto-default unless told otherwise. Switching that off lets Return
    // reach "Done" even when this button has the focus.
    m_presets->setAutoDefault(false);
    auto* menu = new QMenu(m_presets);
    menu->setObjectName(QStringLiteral("eventPicker.presetsMenu"));
    for (const ESPreset preset : kAllPresets) {
        QAction* action = menu->addAction(ActionText::of(rawValue(preset)));
        action->setObjectName(QStringLiteral("preset.") + DisplayFormat::fromUtf8(rawValue(preset)));
        // Each action copies its own preset. The supported set is looked up only when the action
        // fires, so a listing that arrives after the menu is built still counts.
        connect(action, &QAction::triggered, this, [this, preset] { applyPreset(preset); });
    }
    m_presets->setMenu(menu);
    header->addWidget(m_presets);
    column->addLayout(header);

    QLabel* note = ScreenParts::plainText(
        QStringLiteral("High-volume types (open, close, write, stat, lookup, mmap\u2026) can produce "
                       "thousands of events per second."),
        this);
    note->setObjectName(QStringLiteral("eventPicker.note"));
    note->setWordWrap(true);
    note->setFont(Typography::font(Typography::Style::caption));
    Palette::useSecondaryText(note);
    column->addWidget(note);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("eventPicker.scroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The grid is built without a parent, and the scroll area becomes its owner here.
    scroll->setWidget(buildGrid());
    column->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    m_count = ScreenParts::plainText(QString(), this);
    m_count->setObjectName(QStringLiteral("eventPicker.count"));
    Palette::useSecondaryText(m_count);
    footer->addWidget(m_count);
    footer->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    m_done->setObjectName(QStringLiteral("eventPicker.done"));
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    // There is nothing to commit on closing, as each tick has already gone to the monitor.
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(m_done);
    column->addLayout(footer);

    connect(&m_live, &LiveMonitor::selectedEventsChanged, this, &EventPicker::updateBoxes);
    updateBoxes();
    startListing();
}

EventPicker::~EventPicker() = default;

// Creates a block for each category, headed by its symbol and title, and records each checkbox in
// m_boxes. Ticks and enabled states are left to updateBoxes().
QWidget* EventPicker::buildGrid()
{
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("eventPicker.grid"));
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setHorizontalSpacing(16);
    layout->setVerticalSpacing(14);
    const ESCatalog& catalog = ESCatalog::shared();
    int cell = 0;
    for (const ESCategory category : kAllCategories) {
        auto* box = new QWidget(grid);
        box->setObjectName(
            QStringLiteral("eventPicker.category.") + DisplayFormat::fromUtf8(rawValue(category)));
        // An explicit minimum replaces the one the layout would derive from the longest type name,
        // so wide names do not push the grid past the viewport, which cannot scroll sideways.
        box->setMinimumWidth(10);
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        const Palette::CategoryStyle& look = Palette::categoryStyle(category);
        auto* heading = new QWidget(box);
        auto* row = new QHBoxLayout(heading);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* symbol = new QLabel(heading);
        const QColor tint = look.tint.resolve(palette());
        symbol->setPixmap(
            Symbols::pixmap(DisplayFormat::fromUtf8(look.symbol), 14, tint, devicePixelRatioF()));
        row->addWidget(symbol);
        QLabel* name = ScreenParts::plainText(DisplayFormat::fromUtf8(look.title), heading);
        name->setFont(Typography::font(Typography::Style::headline));
        Palette::setTextColor(name, tint);
        row->addWidget(name);
        row->addStretch(1);
        stack->addWidget(heading);
        for (const ESEventType& type : catalog.typesIn(category)) {
            const QString raw = QString::fromStdString(type.name);
            auto* check = new QCheckBox(ActionText::of(raw), box);
            check->setObjectName(QStringLiteral("eventPicker.type.") + raw);
            check->setFont(Typography::monospaced(Typography::Style::callout));
            check->setToolTip(QString::fromStdString(type.summary));
            // Listens to clicked and not toggled: setChecked() in updateBoxes() emits toggled as
            // well, and reacting to that would write the display back into the monitor.
            connect(check, &QCheckBox::clicked, this, [this, raw](bool on) {
                // Starts from the monitor's current set and changes one name, so the other choices
                // survive, including names that have no checkbox here.
                QSet<QString> chosen = m_live.selectedEvents();
                if (on)
                    chosen.insert(raw);
                else
                    chosen.remove(raw);
                m_live.setSelectedEvents(chosen);
            });
            // The raw type name is the key shared by the boxes, the monitor's selection and the
            // supported set; the visible text is not used for matching.
            m_boxes.insert(raw, check);
            stack->addWidget(check);
        }
        stack->addStretch(1);
        // Fills two columns from left to right: cell 0 lands in row 0, column 0, and cell 5 in row
        // 2, column 1.
        layout->addWidget(box, cell / 2, cell % 2, Qt::AlignTop | Qt::AlignLeft);
        ++cell;
    }
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    return grid;
}

// For a preset of exec, fork and open, a supported set of exec and open yields those two, while an
// empty set yields all three. If a non-empty set holds none of the preset's types, the result is
// empty.
QSet<QString> EventPicker::presetChoice(ESPreset preset, const QSet<QString>& supported)
{
    QSet<QString> chosen;
    for (const std::string_view name : presetEvents(preset)) {
        const QString text = DisplayFormat::fromUtf8(name);
        if (supported.isEmpty() || supported.contains(text))
            chosen.insert(text);
    }
    return chosen;
}

// Replaces the whole selection and adds nothing to it: a type ticked before but absent from the
// preset is cleared. The boxes follow through the monitor's signal.
void EventPicker::applyPreset(ESPreset preset)
{
    m_live.setSelectedEvents(presetChoice(preset, m_supported));
}

// Changes only what the sheet shows and allows. The monitor's selection is not trimmed, so a type
// chosen earlier that turns out to be unsupported stays ticked and counted, with its box disabled.
void EventPicker::setSupported(const QSet<QString>& supported)
{
    m_supported = supported;
    updateBoxes();
}

// The answer is turned into a set, so repeated names collapse. An empty answer counts as unknown
// and leaves every box enabled.
void EventPicker::startListing()
{
    // eslogger may take its time: asked on a worker, answered only while
    // the sheet is still open.
    m_listingJob.start(m_listing,
        [this](const QStringList& names) { setSupported(QSet<QString>(names.begin(), names.end())); });
}

// Redraws everything from the monitor and m_supported, so it can run after a change to either one.
// It must not write to the monitor, whose signal calls it.
void EventPicker::updateBoxes()
{
    const QSet<QString> chosen = m_live.selectedEvents();
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        QCheckBox* box = it.value();
        box->setChecked(chosen.contains(it.key()));
        box->setEnabled(m_supported.isEmpty() || m_supported.contains(it.key()));
    }
    // Counts the monitor's set and not the ticked boxes, so a selected name without a checkbox is
    // included.
    m_count->setText(QStringLiteral("%1 selected").arg(chosen.size()));
}
