#include "Screens/ScreenView.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Makes the current row of `view` the one the user sees when focus lands:
// the current row, else the first selected, else the first row.
void settleCurrentRow(QAbstractItemView& view)
{
    QAbstractItemModel* model = view.model();
    QItemSelectionModel* selection = view.selectionModel();
    if (!model || !selection || model->rowCount() == 0)
        return;
    QModelIndex current = view.currentIndex();
    if (!current.isValid()) {
        const QModelIndexList selected = selection->selectedIndexes();
        current = selected.isEmpty() ? model->index(0, 0) : selected.front();
        selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
    }
    view.scrollTo(current);
}

} // namespace

ScreenView::ScreenView(QWidget* parent)
    : QWidget(parent)
{ }

ScreenView::~ScreenView()
{
    // The holder may sit in the window's toolbar at this moment. Its search
    // field stops reporting its keys to this half-destroyed screen first.
    if (m_searchField)
        m_searchField->removeEventFilter(this);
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
    // Esc and Down, before the field and the window's shortcuts see them.
    field->installEventFilter(this);
    addToolbarWidget(field);
    m_searchField = field;
    return field;
}

void ScreenView::setMainView(QWidget* view)
{
    m_mainView = view;
    // Its first arrow key picks the row the focus shows, however the focus came.
    if (view)
        view->installEventFilter(this);
}

void ScreenView::focusMainView(Qt::FocusReason reason)
{
    QWidget* view = mainView();
    if (!view || !view->isEnabled())
        return;
    view->setFocus(reason);
    auto* items = qobject_cast<QAbstractItemView*>(view);
    if (!items || !items->model())
        return;
    // Its first arrow key picks the row the focus shows (see eventFilter);
    // a screen whose main view is not the one it set is watched from here.
    items->installEventFilter(this);
    settleCurrentRow(*items);
    // Rows computed on a worker arrive later: the first of them is settled
    // then, while the view still holds the focus and no row is current.
    dropPendingRows();
    if (items->currentIndex().isValid())
        return;
    QPointer<QAbstractItemView> target(items);
    const auto arrived = [this, target] {
        dropPendingRows();
        if (target && target->window()->focusWidget() == target && !target->currentIndex().isValid())
            settleCurrentRow(*target);
    };
    QAbstractItemModel* model = items->model();
    m_rowsPending = {connect(model, &QAbstractItemModel::modelReset, this, arrived),
        connect(model, &QAbstractItemModel::layoutChanged, this, arrived),
        connect(model, &QAbstractItemModel::rowsInserted, this, arrived)};
}

void ScreenView::dropPendingRows()
{
    for (const QMetaObject::Connection& connection : m_rowsPending)
        disconnect(connection);
    m_rowsPending.clear();
}

bool ScreenView::eventFilter(QObject* watched, QEvent* event)
{
    // Only keys are looked at: a watched widget being destroyed sends other
    // events while it is no longer what it was.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    // In the search field, Esc clears a text (the results show everything
    // again) and on an empty field leaves it for the results; Down goes to
    // the results.
    if (watched == m_searchField.data()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && key->key() == Qt::Key_Escape && (!m_searchField->text().isEmpty() || mainView())) {
            // Claimed at the override, so no shortcut or dialog takes Esc.
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                if (!m_searchField->text().isEmpty()) {
                    m_searchField->clear();
                    // Cleared by the user: the screens follow the edit.
                    emit m_searchField->textEdited(QString());
                } else {
                    focusMainView(Qt::ShortcutFocusReason);
                }
            }
            return true;
        }
        if (plain && key->key() == Qt::Key_Down && event->type() == QEvent::KeyPress && mainView()) {
            focusMainView(Qt::ShortcutFocusReason);
            return true;
        }
    }
    // In the main view, the focus may stand on a row that nothing chose yet:
    // the first Up or Down picks that row instead of leaving it unseen.
    auto* items = qobject_cast<QAbstractItemView*>(watched);
    if (items && items == mainView() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool arrow = key->key() == Qt::Key_Down || key->key() == Qt::Key_Up;
        QItemSelectionModel* selection = items->selectionModel();
        if (arrow && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && selection
            && items->selectionMode() != QAbstractItemView::NoSelection && !selection->hasSelection()
            && items->currentIndex().isValid()) {
            selection->select(
                items->currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
