/*
 * Keeps a tray icon in step with the icon setting, the alerts and the live monitor, and opens a
 * popup panel beside it. Change signals lead either to update(), which creates or destroys the
 * icon, or to refreshSymbol(), which redraws an icon that exists. The menu lives as long as the
 * host, while the popup is built on the first toggle and reused after that.
 */
#include "Shell/TrayHost.h"

#include "Components/MonitorWidgets.h"
#include "Services/AppServices.h"
#include "Shell/MenuBarMonitorView.h"
#include "Style/Symbols.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

TrayHost::TrayHost(AppServices& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->addAction(QStringLiteral("Open Quessabrin"), this, [this] { m_services.showMainWindow(); });
    m_menu->addAction(QStringLiteral("Quit"), this, [] { QCoreApplication::quit(); });

    connect(&services.alerts(), &AlertCenter::showMenuBarIconChanged, this, &TrayHost::update);
    connect(&services.alerts(), &AlertCenter::alertsChanged, this, &TrayHost::refreshSymbol);
    connect(&services.live(), &LiveMonitor::stateChanged, this, &TrayHost::refreshSymbol);
    update();
}

TrayHost::~TrayHost()
{
    // The popup is a top-level widget without a QObject parent, so nothing else frees it. Before
    // the first toggle the pointer is null and this does nothing.
    delete m_popup;
}

QString TrayHost::label()
{
    return QStringLiteral("Quessabrin monitor");
}

void TrayHost::update()
{
    const bool shown = m_services.menuBarIconShown();
    if (!shown) {
        m_icon.reset();
        if (m_popup)
            m_popup->hide();
        return;
    }
    if (m_icon)
        return;
    m_icon = std::make_unique<QSystemTrayIcon>();
    // The symbol is set before show(), since Qt warns about a tray icon shown without one.
    refreshSymbol();
    // The tray icon does not take ownership of the menu. m_icon is declared after m_menu and so is
    // destroyed first, which keeps the menu valid for it.
    m_icon->setContextMenu(m_menu.get());
    connect(
        m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                togglePopup();
        });
    m_icon->setToolTip(label());
    m_icon->show();
}

QString TrayHost::symbol() const
{
    return MonitorText::menuBarSymbol(
        m_services.alerts().unacknowledgedCount(), m_services.live().state().kind);
}

void TrayHost::refreshSymbol()
{
    // Alert and monitor signals also arrive while the icon is hidden, and then there is nothing to
    // draw.
    if (m_icon)
        m_icon->setIcon(Symbols::icon(symbol(), QApplication::palette().color(QPalette::WindowText)));
}

void TrayHost::togglePopup()
{
    if (!m_popup) {
        // A popup closes itself when the user clicks elsewhere.
        m_popup = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
        m_popup->setObjectName(QStringLiteral("trayPopup"));
        m_popup->setFixedWidth(kPopupWidth);
        auto* layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* panel = new MenuBarMonitorView(m_services, m_popup);
        connect(panel, &MenuBarMonitorView::closeRequested, m_popup, &QWidget::hide);
        layout->addWidget(panel);
    }
    if (m_popup->isVisible()) {
        m_popup->hide();
        return;
    }
    // Below the icon when the host tells where it is, else at the pointer.
    const QRect iconArea = m_icon ? m_icon->geometry() : QRect();
    QPoint at = iconArea.isValid() ? iconArea.bottomLeft() : QCursor::pos();
    // The size must be settled here, because the placement below reads the popup's height.
    m_popup->adjustSize();
    if (const QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect room = screen->availableGeometry();
        // With a usable area from 0 to 1919, an icon at x = 1800 gives 1919 - 360 = 1559. The
        // inner max keeps the upper bound from falling below the lower one on a very narrow
        // screen, which std::clamp does not allow.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - kPopupWidth)));
        if (at.y() + m_popup->height() > room.bottom())
            at.setY(std::max(room.top(), iconArea.top() - m_popup->height()));
    }
    m_popup->move(at);
    m_popup->show();
}
