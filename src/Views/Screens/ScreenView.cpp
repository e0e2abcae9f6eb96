#include "Screens/ScreenView.h"

#include <QHBoxLayout>
#include <QLineEdit>

ScreenView::ScreenView(QWidget* parent)
    : QWidget(parent)
{ }

ScreenView::~ScreenView()
{
    // The holder may sit in the window's toolbar at this moment.
    delete m_toolbarHolder.data();
}

void ScreenView::setNavigationTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit navigationChanged();
}

void ScreenView::setNavigationSubtitle(const QString& subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    emit navigationChanged();
}

void ScreenView::addToolbarWidget(QWidget* widget)
{
    if (!m_toolbarHolder) {
        m_toolbarHolder = new QWidget(this);
        m_toolbarHolder->setObjectName(QStringLiteral("screen.toolbar"));
        m_toolbarHolder->hide();
        auto* layout = new QHBoxLayout(m_toolbarHolder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(widget);
        emit toolbarHolderCreated();
        return;
    }
    m_toolbarHolder->layout()->addWidget(widget);
}

QLineEdit* ScreenView::addSearchField(const QString& prompt)
{
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("screen.search"));
    field->setPlaceholderText(prompt);
    field->setClearButtonEnabled(true);
    field->setMinimumWidth(220);
    addToolbarWidget(field);
    m_searchField = field;
    return field;
}
