#include "Shell/MenuBarMonitorView.h"

#include <QLabel>
#include <QVBoxLayout>

MenuBarMonitorView::MenuBarMonitorView(AppServices& /*services*/, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("menuBarMonitor"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Quessabrin monitor"), this);
    title->setObjectName(QStringLiteral("menuBarMonitor.title"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    auto* note = new QLabel(QStringLiteral("This screen is not built yet."), this);
    note->setObjectName(QStringLiteral("menuBarMonitor.placeholder"));
    note->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addStretch();
}
