/*
 * Lays out a centred welcome page once, in the constructor, and leaves each next step to the store
 * or to the open-capture action. The symbol is the one part redrawn here later: its pixmap has the
 * accent colour painted in, so changeEvent() renders it again when the palette changes. The button
 * callbacks keep plain pointers to the store and the dialogs, which must therefore outlive the
 * page.
 */
#include "Screens/EmptyStateView.h"

#include "Components/ActionTile.h"
#include "Components/ScreenParts.h"
#include "Services/Actions.h"
#include "Store/EventStore.h"
#include "Style/Palette.h"
#include "Style/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* centredText(const QString& text, const QString& name, QWidget* parent)
{
    QLabel* label = ScreenParts::plainText(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Leaves the store alone when the wanted screen is already the current one.
void goTo(EventStore& store, Screen screen)
{
    if (store.screen() != screen)
        store.setScreen(screen);
}

} // namespace

EmptyStateView::EmptyStateView(Screen screen, EventStore& store, Dialogs& dialogs, QWidget* parent)
    : ScreenView(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    setNavigationTitle(QString::fromUtf8(title(screen)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(28);
    // Pairs with the stretch added last; the two share the spare height and keep the column
    // vertically centred.
    column->addStretch(1);

    m_symbol = new QLabel(this);
    m_symbol->setObjectName(QStringLiteral("emptyState.symbol"));
    m_symbol->setAlignment(Qt::AlignCenter);
    // Needs m_symbol to exist, so it follows the label's creation.
    paintSymbol();
    column->addWidget(m_symbol);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    QLabel* heading = centredText(
        QStringLiteral("No Endpoint Security events loaded"), QStringLiteral("emptyState.title"), this);
    // Sized relative to the label's own font and not to a fixed value: 13 points become 20.15.
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.55);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    texts->addWidget(heading);
    QLabel* invitation = centredText(
        QStringLiteral("Open an eslogger capture, stream events live from this Mac, or explore a sample\n"
                       "incident to see what Quessabrin can find."),
        QStringLiteral("emptyState.invitation"), this);
    Palette::useSecondaryText(invitation);
    texts->addWidget(invitation);
    column->addLayout(texts);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(14);
    tiles->addStretch(1);
    // The first tile added while no main view is set becomes the main view, so the order of the
    // addTile() calls matters.
    const auto addTile = [&](const QString& name, ActionTile* tile) {
        tile->setObjectName(name);
        if (!mainView())
            setMainView(tile); // "Open Capture", the first thing to do
        tiles->addWidget(tile, 0, Qt::AlignVCenter);
    };
    // The callbacks run long after the constructor has returned, so they copy these pointers and
    // do not refer to its parameters.
    EventStore* target = &store;
    Dialogs* chooser = &dialogs;
    // window() is evaluated at the click and not now, because the page may be placed inside
    // another window after it is built.
    addTile(QStringLiteral("emptyState.open"),
        new ActionTile(
            QStringLiteral("Open Capture"), QStringLiteral("eslogger JSON Lines file"),
            QStringLiteral("doc.badge.plus"),
            [this, target, chooser] { Actions::openPanel(*target, window(), *chooser); }, this));
    // Only navigates: starting a capture is the live screen's business.
    addTile(QStringLiteral("emptyState.live"),
        new ActionTile(
            QStringLiteral("Live Capture"), QStringLiteral("Run eslogger (admin + FDA)"),
            QStringLiteral("dot.radiowaves.left.and.right"), [target] { goTo(*target, Screen::live); },
            this));
    addTile(QStringLiteral("emptyState.sample"),
        new ActionTile(
            QStringLiteral("Sample Incident"), QStringLiteral("Synthetic intrusion capture"),
            QStringLiteral("testtube.2"), [target] { target->openSample(); }, this));
    tiles->addStretch(1);
    column->addLayout(tiles);

    QLabel* tip = centredText(QStringLiteral("Tip: drop capture files anywhere in this window."),
        QStringLiteral("emptyState.tip"), this);
    QFont tipFont = tip->font();
    // Scales down in the same way as the heading scales up: 13 points become 11.05.
    tipFont.setPointSizeF(tipFont.pointSizeF() * 0.85);
    tip->setFont(tipFont);
    Palette::useTertiaryText(tip);
    column->addWidget(tip);

    auto* link = new QPushButton(QStringLiteral("How do I capture Endpoint Security events?"), this);
    link->setObjectName(QStringLiteral("emptyState.setupLink"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    Palette::useLinkText(link);
    connect(link, &QPushButton::clicked, this, [target] { goTo(*target, Screen::setup); });
    column->addWidget(link, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// Renders for the current device pixel ratio, so the symbol stays sharp on high-density displays.
// It replaces the previous pixmap and can be called repeatedly.
void EmptyStateView::paintSymbol()
{
    m_symbol->setPixmap(Symbols::pixmap(u"shield.lefthalf.filled.badge.checkmark", 64,
        palette().color(QPalette::Highlight), devicePixelRatioF()));
}

// A palette change may arrive before the constructor has made the label. The null check skips it,
// and nothing is lost, since the constructor paints with the palette in force at that point.
void EmptyStateView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange && m_symbol)
        paintSymbol(); // drawn in the palette's accent colour
    ScreenView::changeEvent(event);
}
