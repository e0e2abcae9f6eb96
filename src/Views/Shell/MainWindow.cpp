#include "Shell/MainWindow.h"

#include "Screens/ScreenView.h"
#include "Services/AppServices.h"
#include "Services/Dialogs.h"
#include "Shell/ExportProgress.h"
#include "Shell/LoadingOverlay.h"
#include "Shell/MainMenus.h"
#include "Shell/MainToolbar.h"
#include "Shell/ScreenFactory.h"
#include "Shell/Sidebar.h"
#include "Store/LocalPath.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Every local entry, whatever it is: the store's open says which cannot be
// read (a folder, a missing file). Its bytes are kept, so a name that is
// not UTF-8 still names its file. Remote URLs are no files to open.
QStringList droppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files.append(LocalPath::fromUrl(url));
    }
    return files;
}

// An alert of many failures (an open of thousands of files) names the first
// few in its text and every one in its details.
constexpr qsizetype kAlertLines = 12;

} // namespace

MainWindow::MainWindow(AppServices& services, QWidget* parent)
    : MainWindow(services, Dialogs::platform(), parent)
{ }

MainWindow::MainWindow(AppServices& services, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent)
    , m_services(services)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Quessabrin"));
    setMinimumSize(1100, 720);
    resize(1280, 800);
    setAcceptDrops(true);
    setUnifiedTitleAndToolBarOnMac(true);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("main.content"));
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    m_splitter = new QSplitter(Qt::Horizontal, m_content);
    m_splitter->setObjectName(QStringLiteral("main.splitter"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_sidebar = new Sidebar(services, m_splitter);
    m_sidebar->setMinimumWidth(kSidebarMinimumWidth);
    m_sidebar->setMaximumWidth(kSidebarMaximumWidth);
    m_detail = new QWidget(m_splitter);
    m_detail->setObjectName(QStringLiteral("main.detail"));
    m_detail->setAutoFillBackground(true);
    m_detail->setBackgroundRole(QPalette::Base);
    auto* detailLayout = new QVBoxLayout(m_detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kSidebarInitialWidth, width() - kSidebarInitialWidth});
    connect(m_splitter, &QSplitter::splitterMoved, this,
        [this] { m_sidebarWidth = m_splitter->sizes().value(0); });
    contentLayout->addWidget(m_splitter, 1);
    // An export that takes more than a second shows at the foot of the
    // window, one line high, and says when it is written.
    m_exportStrip = new ExportProgress(services.exports(), m_content);
    contentLayout->addWidget(m_exportStrip);
    setCentralWidget(m_content);

    m_overlay = new LoadingOverlay(m_content);
    m_overlay->hide();
    connect(
        m_overlay, &LoadingOverlay::cancelRequested, this, [this] { m_services.store().cancelLoading(); });
    m_content->installEventFilter(this);

    // The toolbar belongs to the detail column, above the screen, and leaves
    // the sidebar its full height; the routed screen goes below it.
    auto* toolbar = new QToolBar(QStringLiteral("Toolbar"), m_detail);
    detailLayout->insertWidget(0, toolbar);
    m_toolbar = new MainToolbar(*toolbar, services, dialogs, *this);
    m_menus = new MainMenus(*menuBar(), services, dialogs, *this);

    connect(m_menus->findAction(), &QAction::triggered, this, &MainWindow::focusSearch);
    connect(m_menus->rowMenuAction(), &QAction::triggered, this, &MainWindow::openRowMenu);
    // Going to the screen already shown takes the keyboard there too.
    connect(m_menus, &MainMenus::wentToShownScreen, this, [this] {
        if (m_screen)
            m_screen->focusMainView(Qt::ShortcutFocusReason);
    });

    EventStore& store = services.store();
    connect(&store, &EventStore::screenChanged, this, &MainWindow::route);
    connect(&store, &EventStore::eventsChanged, this, &MainWindow::route);
    connect(&store, &EventStore::isLoadingChanged, this, &MainWindow::updateOverlay);
    connect(&store, &EventStore::loadingMessageChanged, this, &MainWindow::updateOverlay);
    connect(&store, &EventStore::canCancelChanged, this, &MainWindow::updateOverlay);
    connect(&store, &EventStore::lastErrorChanged, this, &MainWindow::updateAlert);

    route();
    updateOverlay();
    updateAlert();
}

MainWindow::~MainWindow()
{
    // The screen's toolbar widgets may sit in the toolbar: hand them back first.
    if (m_screen)
        m_toolbar->releaseScreen(m_screen);
}

void MainWindow::route()
{
    const EventStore& store = m_services.store();
    const Screen screen = store.screen();
    const bool empty = needsEvents(screen) && store.events()->empty();
    if (m_screen && screen == m_routedScreen && empty == m_routedEmpty)
        return;

    // A screen chosen in the sidebar (a click, the arrow keys) leaves the
    // focus there, where the user works. Any other switch (a key, a menu, a
    // drill-down) puts it in the new screen's main view, and so does the
    // same screen built anew (events loaded or closed) when the old one, or
    // nothing, held it.
    const QWidget* focused = focusWidget();
    const bool inOldScreen = m_screen && focused
        && (m_screen->isAncestorOf(focused)
            || (m_screen->toolbarHolder() && m_screen->toolbarHolder()->isAncestorOf(focused)));
    const bool takeFocus
        = !m_sidebar->isNavigating() && (!m_screen || screen != m_routedScreen || !focused || inOldScreen);

    if (m_screen) {
        // The old screen may be the sender of this change (a drill-down, a
        // tile): it is hidden now and deleted once control is back in the loop.
        ScreenView* old = m_screen;
        m_screen = nullptr;
        m_toolbar->releaseScreen(old);
        m_detail->layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }

    m_routedScreen = screen;
    m_routedEmpty = empty;
    ScreenView* next
        = (empty ? makeEmptyState(screen, m_services.store(), m_dialogs) : makeScreen(screen, m_services))
              .release();
    next->setParent(m_detail);
    m_detail->layout()->addWidget(next);
    next->show();
    // A screen that needed more room than the window had may have narrowed
    // the sidebar; the next one gets it back at its width.
    if (m_splitter->width() > 0 && m_splitter->sizes().value(0) != m_sidebarWidth)
        m_splitter->setSizes(
            {m_sidebarWidth, m_splitter->width() - m_splitter->handleWidth() - m_sidebarWidth});
    m_screen = next;
    m_toolbar->showScreen(next);
    if (takeFocus) {
        if (QWidget* view = next->mainView())
            view->setFocus(Qt::OtherFocusReason);
        // The row is settled once the switch is done: a drill-down selects
        // its row after it has set the screen.
        QTimer::singleShot(0, next, [next] { next->focusMainView(Qt::OtherFocusReason); });
    }
}

void MainWindow::updateOverlay()
{
    const EventStore& store = m_services.store();
    m_overlay->setMessage(store.loadingMessage());
    m_overlay->setCancellable(store.canCancel());
    if (store.isLoading()) {
        m_overlay->setGeometry(m_content->rect());
        m_overlay->raise();
        m_overlay->show();
        m_overlay->layout()->activate();
    } else {
        m_overlay->hide();
    }
}

void MainWindow::updateAlert()
{
    EventStore& store = m_services.store();
    const std::optional<QString>& error = store.lastError();
    if (!error) {
        if (m_alert && m_alert->isVisible())
            m_alert->done(0);
        return;
    }
    if (!m_alert) {
        // One box for the window's lifetime: an error that arrives just after
        // the previous one was dismissed must not land in a box being deleted.
        m_alert = new QMessageBox(this);
        m_alert->setObjectName(QStringLiteral("errorAlert"));
        m_alert->setWindowTitle(QStringLiteral("Quessabrin"));
        m_alert->setTextFormat(Qt::PlainText);
        m_alert->setIcon(QMessageBox::Warning);
        QPushButton* ok = m_alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        ok->setObjectName(QStringLiteral("errorAlert.ok"));
        m_alert->setDefaultButton(ok);
        m_alert->setEscapeButton(ok);
        m_setupButton = nullptr;
        connect(m_alert, &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) {
            if (button != m_setupButton)
                return;
            EventStore& target = m_services.store();
            target.setLastError(std::nullopt);
            if (target.screen() != Screen::setup)
                target.setScreen(Screen::setup);
        });
        // Whichever way the alert goes away, the error is cleared.
        connect(m_alert, &QDialog::finished, this, [this] { m_services.store().setLastError(std::nullopt); });
    }
    // The error verbatim, as plain text; a newer error replaces it.
    const QStringList lines = error->split(QLatin1Char('\n'));
    if (lines.size() > kAlertLines) {
        m_alert->setText(lines.mid(0, kAlertLines).join(QLatin1Char('\n'))
            + QStringLiteral("\n\u2026and %1 more (Show Details\u2026)").arg(lines.size() - kAlertLines));
        m_alert->setDetailedText(*error);
    } else {
        m_alert->setText(*error);
        m_alert->setDetailedText(QString());
    }
    const bool offersSetup = error->contains(QStringLiteral("ES Setup"));
    if (offersSetup && !m_setupButton) {
        m_setupButton = m_alert->addButton(QStringLiteral("Open ES Setup"), QMessageBox::AcceptRole);
        m_setupButton->setObjectName(QStringLiteral("errorAlert.setup"));
    } else if (!offersSetup && m_setupButton) {
        m_alert->removeButton(m_setupButton);
        m_setupButton->deleteLater();
        m_setupButton = nullptr;
    }
    if (!m_alert->isVisible())
        m_alert->open();
}

void MainWindow::focusSearch()
{
    if (QLineEdit* field = m_screen ? m_screen->searchField() : nullptr) {
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    }
}

void MainWindow::openRowMenu()
{
    // The focused table's current row, as a right click on it would; a
    // focus elsewhere in the window gets the platform's keyboard request.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != this)
        target = m_screen ? m_screen->mainView() : nullptr;
    if (!target || !target->isVisible())
        return;
    QWidget* receiver = target;
    QPoint at;
    if (auto* items = qobject_cast<QAbstractItemView*>(target)) {
        const QModelIndex current = items->currentIndex();
        if (!current.isValid())
            return;
        items->scrollTo(current);
        receiver = items->viewport();
        at = items->visualRect(current).center();
    } else {
        at = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        if (!target->rect().contains(at))
            at = target->rect().center();
    }
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, receiver->mapToGlobal(at));
    QApplication::sendEvent(receiver, &request);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore(); // nothing openable: the drop is refused
        return;
    }
    m_services.store().open(files, CaptureSource::Kind::file);
    event->acceptProposedAction();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        m_overlay->setGeometry(m_content->rect());
    return QMainWindow::eventFilter(watched, event);
}
