/*
 * Builds the toolbar once and then keeps it in step with two sources: the event store and the
 * shown screen. Store signals run update(), which shows or enables the export and close items; the
 * screen's signals run updateTitle() and attachHolder(). The screen's tool widgets are only
 * borrowed: showScreen() moves them in, and releaseScreen() must hand them back before another
 * screen is shown or the current one is destroyed. Icons follow a third path, an event filter on
 * the window that redraws them from a recorded list when the palette changes.
 */
#include "Shell/MainToolbar.h"

#include "Screens/ScreenView.h"
#include "Services/Actions.h"
#include "Services/AppServices.h"
#include "Style/ActionText.h"
#include "Style/DestructiveStyle.h"
#include "Style/Palette.h"
#include "Style/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Parented to the toolbar, so it is deleted with it. The services, dialogs and window are kept as
// references and must outlive this object.
MainToolbar::MainToolbar(QToolBar& toolbar, AppServices& services, Dialogs& dialogs, QWidget& window)
    : QObject(&toolbar)
    , m_toolbar(toolbar)
    , m_services(services)
    , m_dialogs(dialogs)
    , m_window(window)
{
    m_toolbar.setObjectName(QStringLiteral("toolbar"));
    m_toolbar.setMovable(false);
    m_toolbar.setFloatable(false);
    // With its toggle action disabled, the toolbar cannot be switched off through a menu that
    // offers that action.
    m_toolbar.toggleViewAction()->setEnabled(false);
    m_toolbar.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolbar.setIconSize(QSize(18, 18));

    auto* heading = new QWidget(&m_toolbar);
    heading->setObjectName(QStringLiteral("toolbar.heading"));
    auto* headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(8, 2, 16, 2);
    headingLayout->setSpacing(0);
    m_title = new QLabel(heading);
    m_title->setObjectName(QStringLiteral("toolbar.title"));
    // Plain text keeps QLabel from reading a title that looks like markup as rich text.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    // Sizes are relative to the label's own font: from 13 points the title becomes 14.95 and the
    // subtitle 11.05.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_subtitle = new QLabel(heading);
    m_subtitle->setObjectName(QStringLiteral("toolbar.subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    QFont subtitleFont = m_subtitle->font();
    subtitleFont.setPointSizeF(subtitleFont.pointSizeF() * 0.85);
    m_subtitle->setFont(subtitleFont);
    Palette::useSecondaryText(m_subtitle);
    m_subtitle->hide();
    headingLayout->addWidget(m_title);
    headingLayout->addWidget(m_subtitle);
    m_toolbar.addWidget(heading);

    // An empty slot between heading and spacer, filled by attachHolder() once a screen has tools
    // to show.
    m_screenTools = new QWidget(&m_toolbar);
    m_screenTools->setObjectName(QStringLiteral("toolbar.screenTools"));
    auto* toolsLayout = new QHBoxLayout(m_screenTools);
    toolsLayout->setContentsMargins(0, 0, 0, 0);
    m_toolbar.addWidget(m_screenTools);

    // Takes up the spare width, which pushes the buttons added after it to the far end.
    auto* spacer = new QWidget(&m_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar.addWidget(spacer);

    // Each builder appends its button to the toolbar, so this order is the visible order. Both
    // must run before update(), which uses the actions they create without a null check.
    buildOpenMenu();
    buildExportMenu();

    // Symbols are drawn in the text colour: a new palette draws them again.
    m_window.installEventFilter(this);

    EventStore& store = m_services.store();
    connect(&store, &EventStore::eventsChanged, this, &MainToolbar::update);
    connect(&store, &EventStore::findingsChanged, this, &MainToolbar::update);
    // The signals report later changes only; this call sets the state for what the store already
    // holds.
    update();
}

void MainToolbar::buildOpenMenu()
{
    EventStore& store = m_services.store();
    m_open = new QToolButton(&m_toolbar);
    m_open->setObjectName(QStringLiteral("toolbar.open"));
    m_open->setText(QStringLiteral("Open"));
    setSymbol(m_open, QStringLiteral("plus.rectangle.on.folder"));
    m_open->setToolTip(QStringLiteral("Open eslogger capture files"));
    m_open->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A click on the button itself runs the chooser; only the arrow opens the menu.
    m_open->setPopupMode(QToolButton::MenuButtonPopup);
    connect(m_open, &QToolButton::clicked, this,
        [this] { Actions::openPanel(m_services.store(), &m_window, m_dialogs); });

    auto* menu = new QMenu(m_open);
    menu->setObjectName(QStringLiteral("toolbar.open.menu"));
    QAction* file = menu->addAction(QStringLiteral("Open Capture File\u2026"));
    setSymbol(file, QStringLiteral("doc"));
    file->setObjectName(QStringLiteral("open.captureFile"));
    connect(file, &QAction::triggered, this,
        [this] { Actions::openPanel(m_services.store(), &m_window, m_dialogs); });
    QAction* sample = menu->addAction(QStringLiteral("Open Sample Incident"));
    setSymbol(sample, QStringLiteral("testtube.2"));
    sample->setObjectName(QStringLiteral("open.sample"));
    connect(sample, &QAction::triggered, &store, &EventStore::openSample);
    menu->addSeparator();
    QAction* howTo = menu->addAction(QStringLiteral("How to Capture with eslogger\u2026"));
    setSymbol(howTo, QStringLiteral("terminal"));
    howTo->setObjectName(QStringLiteral("open.howTo"));
    connect(howTo, &QAction::triggered, this, [this] {
        if (m_services.store().screen() != Screen::setup)
            m_services.store().setScreen(Screen::setup);
    });
    // Kept as a member so that update() can hide it together with the item below it.
    m_closeSeparator = menu->addSeparator();
    m_closeAll = menu->addAction(QStringLiteral("Close All Captures"));
    setSymbol(m_closeAll, QStringLiteral("xmark.circle"));
    m_closeAll->setObjectName(QStringLiteral("open.closeAll"));
    DestructiveStyle::mark(m_closeAll);
    connect(m_closeAll, &QAction::triggered, &store, &EventStore::closeAll);
    m_open->setMenu(menu);
    m_toolbar.addWidget(m_open);
}

void MainToolbar::buildExportMenu()
{
    m_export = new QToolButton(&m_toolbar);
    m_export->setObjectName(QStringLiteral("toolbar.export"));
    m_export->setText(QStringLiteral("Export"));
    setSymbol(m_export, QStringLiteral("square.and.arrow.up"));
    m_export->setToolTip(QStringLiteral("Export the current event selection or findings"));
    m_export->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Drawn like "Open" (button and arrow): Fusion squeezes an instant popup's
    // arrow into the button's corner, where it reads as clipped.
    m_export->setPopupMode(QToolButton::MenuButtonPopup);
    // No format is the default, so a click on the button opens the menu just as the arrow does.
    connect(m_export, &QToolButton::clicked, m_export, &QToolButton::showMenu);

    auto* menu = new QMenu(m_export);
    menu->setObjectName(QStringLiteral("toolbar.export.menu"));
    struct Item {
        const char* name;
        QString text;
        Exporter::Format format;
    };
    // Enabled also when the filter matches nothing: an empty export is still an export.
    for (const Item& item : {
             Item{"export.jsonLines", QStringLiteral("Events as eslogger JSON Lines\u2026"),
                 Exporter::Format::jsonLines},
             Item{"export.csv", QStringLiteral("Events as CSV\u2026"), Exporter::Format::csv},
             Item{"export.json", QStringLiteral("Events as Normalised JSON\u2026"), Exporter::Format::json},
         }) {
        QAction* action = menu->addAction(ActionText::of(item.text));
        action->setObjectName(QString::fromLatin1(item.name));
        // Copied because the handler runs long after the loop, when the item it came from is gone.
        const Exporter::Format format = item.format;
        connect(action, &QAction::triggered, this, [this, format] {
            Actions::exportEvents(m_services.store(), m_services.exports(), format, &m_window, m_dialogs);
        });
    }
    menu->addSeparator();
    m_exportFindings = menu->addAction(QStringLiteral("Findings Report (Markdown)\u2026"));
    m_exportFindings->setObjectName(QStringLiteral("export.findings"));
    connect(m_exportFindings, &QAction::triggered, this,
        [this] { Actions::exportFindings(m_services.store(), m_services.exports(), &m_window, m_dialogs); });
    m_export->setMenu(menu);
    // The returned action is kept because a widget in a QToolBar is shown or hidden through its
    // action, not through the widget.
    m_exportItem = m_toolbar.addWidget(m_export);
}

// With events loaded but no findings, Export is visible and its findings report is greyed out.
// Once the events are gone, Export and the close item disappear altogether.
void MainToolbar::update()
{
    const EventStore& store = m_services.store();
    const bool hasEvents = !store.events()->empty();
    m_closeSeparator->setVisible(hasEvents);
    m_closeAll->setVisible(hasEvents);
    m_exportItem->setVisible(hasEvents);
    m_exportFindings->setEnabled(!store.findings().empty());
}

// Expects a non-null screen, and the previous one already released: nothing here disconnects it or
// takes its tools out.
void MainToolbar::showScreen(ScreenView* screen)
{
    m_screen = screen;
    // The screen may not have made its holder yet; in that case this does nothing and
    // toolbarHolderCreated attaches it later.
    attachHolder();
    connect(screen, &ScreenView::navigationChanged, this, &MainToolbar::updateTitle);
    connect(screen, &ScreenView::toolbarHolderCreated, this, &MainToolbar::attachHolder);
    updateTitle();
}

void MainToolbar::attachHolder()
{
    if (QWidget* holder = m_screen ? m_screen->toolbarHolder() : nullptr) {
        // Adding the holder to this layout also reparents it to the slot, so until release it is
        // no longer a child of its screen.
        m_screenTools->layout()->addWidget(holder);
        holder->show();
    }
}

void MainToolbar::releaseScreen(ScreenView* screen)
{
    // A released screen can live on until the event loop deletes it; disconnecting first keeps its
    // late signals from changing the title or attaching its tools again.
    disconnect(screen, nullptr, this, nullptr);
    if (QWidget* holder = screen->toolbarHolder()) {
        m_screenTools->layout()->removeWidget(holder);
        holder->hide();
        holder->setParent(screen); // destroyed with its screen
    }
    if (m_screen == screen)
        m_screen = nullptr;
}

// Without a screen both texts are empty. An empty subtitle is hidden so that it takes no height in
// the heading.
void MainToolbar::updateTitle()
{
    m_title->setText(m_screen ? m_screen->navigationTitle() : QString());
    const QString subtitle = m_screen ? m_screen->navigationSubtitle() : QString();
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    // The toolbar's layout does not follow a child's new size on its own once
    // a screen's tools joined or left it in the same step: it is redone now.
    m_title->parentWidget()->updateGeometry();
    m_toolbar.layout()->invalidate();
}

// Records the target so that its icon can be redrawn later. The list holds raw pointers and drops
// none, so a target must live as long as this object.
void MainToolbar::setSymbol(QObject* target, const QString& symbol)
{
    m_symbols.append({target, symbol});
    paintSymbols();
}

void MainToolbar::paintSymbols()
{
    const QColor ink = m_window.palette().color(QPalette::WindowText);
    // The const view keeps the loop from detaching the shared list.
    for (const auto& [target, symbol] : std::as_const(m_symbols)) {
        if (auto* button = qobject_cast<QToolButton*>(target))
            button->setIcon(Symbols::icon(symbol, ink));
        else if (auto* action = qobject_cast<QAction*>(target))
            action->setIcon(Symbols::icon(symbol, ink));
    }
}

bool MainToolbar::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends PaletteChange after the new palette is in place, so the colour read while painting
    // is already the new one.
    if (watched == &m_window && event->type() == QEvent::PaletteChange)
        paintSymbols();
    // The event is passed on rather than consumed, so the window still handles its own palette
    // change.
    return QObject::eventFilter(watched, event);
}
