#include "Shell/ScreenFactory.h"

#include "Screens/AccessView.h"
#include "Screens/DashboardView.h"
#include "Screens/EventsView.h"
#include "Screens/FilesView.h"
#include "Screens/FindingsView.h"
#include "Screens/ProcessesView.h"
#include "Screens/ReferenceView.h"
#include "Screens/SetupView.h"
#include "Screens/SourcesView.h"
#include "Shell/AppServices.h"
#include "Style/Palette.h"

#include <QLabel>
#include <QVBoxLayout>

bool needsEvents(Screen screen)
{
    switch (screen) {
    case Screen::dashboard:
    case Screen::events:
    case Screen::processes:
    case Screen::findings:
    case Screen::files:
    case Screen::access:
        return true;
    case Screen::live:
    case Screen::monitor:
    case Screen::sources:
    case Screen::setup:
    case Screen::reference:
        return false;
    }
    return false;
}

std::unique_ptr<ScreenView> makeScreen(Screen screen, AppServices& services)
{
    switch (screen) {
    case Screen::findings:
        return std::make_unique<FindingsView>(services);
    case Screen::processes:
        return std::make_unique<ProcessesView>(services);
    case Screen::dashboard:
        return std::make_unique<DashboardView>(services);
    case Screen::events:
        return std::make_unique<EventsView>(services);
    case Screen::reference:
        return std::make_unique<ReferenceView>(services);
    case Screen::sources:
        return std::make_unique<SourcesView>(services);
    case Screen::setup:
        return std::make_unique<SetupView>(services);
    case Screen::files:
        return std::make_unique<FilesView>(services);
    case Screen::access:
        return std::make_unique<AccessView>(services);
    case Screen::live:
    case Screen::monitor:
        return std::make_unique<PlaceholderView>(screen);
    }
    return std::make_unique<PlaceholderView>(screen);
}

PlaceholderView::PlaceholderView(Screen screen, QWidget* parent)
    : ScreenView(parent)
{
    const QString name = QString::fromUtf8(title(screen));
    setObjectName(QStringLiteral("placeholder.") + QString::fromUtf8(rawValue(screen)));
    setNavigationTitle(name);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(10);
    layout->addStretch(1);
    auto* heading = new QLabel(name, this);
    heading->setObjectName(QStringLiteral("placeholder.title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.55);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* note = new QLabel(QStringLiteral("This screen is not built yet."), this);
    note->setObjectName(QStringLiteral("placeholder.note"));
    note->setTextFormat(Qt::PlainText);
    note->setAlignment(Qt::AlignCenter);
    Palette::useSecondaryText(note);
    layout->addWidget(note);
    layout->addStretch(1);
}
