#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QObject>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Keeps a table's selected row by the id of what it shows: the user's choice
// (the current row, or the selected one where focus alone must not choose)
// is remembered as an id, and after any rebuild of the model (a reset or a
// layout change) the row of that id is found again through the model and
// selected, without taking it for a user's choice; when no row shows it,
// the view's selection is cleared and the id kept or forgotten. Connected
// to the view's current model when built. GUI thread.
template <class Id> class KeepSelection {
public:
    struct Hooks {
        std::function<std::optional<Id>(int row)> idOf; // none for a row that shows nothing
        std::function<std::optional<int>(const Id& id)> rowOf; // none when no row shows it
        std::function<void(const std::optional<Id>& id)> changed; // the user chose (none: cleared)
    };
    enum class WhenHidden { keep, forget };
    enum class Follows { current, selection };

    KeepSelection(QAbstractItemView& view, Hooks hooks, WhenHidden whenHidden = WhenHidden::keep,
        Follows follows = Follows::current)
        : m_view(view)
        , m_hooks(std::move(hooks))
        , m_whenHidden(whenHidden)
        , m_context(std::make_unique<QObject>())
    {
        QAbstractItemModel* model = view.model();
        QItemSelectionModel* selection = view.selectionModel();
        if (follows == Follows::current) {
            QObject::connect(selection, &QItemSelectionModel::currentRowChanged, m_context.get(),
                [this](const QModelIndex& current) { userMoved(current); });
        } else {
            // A reset clears the selection without a signal, so an empty one
            // here is the user's (a Ctrl-click on the selected row).
            QObject::connect(selection, &QItemSelectionModel::selectionChanged, m_context.get(), [this] {
                const QModelIndexList rows = m_view.selectionModel()->selectedRows();
                userMoved(rows.isEmpty() ? QModelIndex() : rows.front());
            });
        }
        QObject::connect(model, &QAbstractItemModel::modelReset, m_context.get(), [this] { restore(); });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, m_context.get(), [this] { restore(); });
    }
    KeepSelection(const KeepSelection&) = delete;
    KeepSelection& operator=(const KeepSelection&) = delete;

    const std::optional<Id>& id() const { return m_id; }
    // A selection made elsewhere (a hand-over, a menu): remembered and shown,
    // scrolled to when `scroll`; `changed` is not called.
    void select(std::optional<Id> id, bool scroll)
    {
        m_id = std::move(id);
        restore(scroll);
    }
    // Shows the remembered id's row again; called on every rebuild.
    void restore(bool scroll = false)
    {
        QItemSelectionModel* selection = m_view.selectionModel();
        const std::optional<int> row = m_id ? m_hooks.rowOf(*m_id) : std::nullopt;
        m_restoring = true;
        if (row) {
            const QModelIndex current = selection->currentIndex();
            const QModelIndex index = m_view.model()->index(*row, std::max(current.column(), 0));
            if (current != index || !selection->isRowSelected(*row, {}))
                selection->setCurrentIndex(
                    index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            if (scroll)
                m_view.scrollTo(index);
        } else {
            if (selection->hasSelection() || selection->currentIndex().isValid())
                selection->clear();
            if (m_whenHidden == WhenHidden::forget)
                m_id.reset();
        }
        m_restoring = false;
        m_view.viewport()->update();
    }
    // True while the keeper itself moves the selection.
    bool isRestoring() const { return m_restoring; }

private:
    void userMoved(const QModelIndex& current)
    {
        if (m_restoring)
            return;
        std::optional<Id> id = current.isValid() ? m_hooks.idOf(current.row()) : std::nullopt;
        if (id == m_id)
            return;
        m_id = std::move(id);
        if (m_hooks.changed)
            m_hooks.changed(m_id);
    }

    QAbstractItemView& m_view;
    Hooks m_hooks;
    WhenHidden m_whenHidden;
    std::optional<Id> m_id;
    bool m_restoring = false;
    // The connections' context: they end with the keeper.
    std::unique_ptr<QObject> m_context;
};
