#pragma once

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QObject>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

// Keeps a view's selected rows by the ids of what they show: the user's
// choice (the current row, the selected one where focus alone must not
// choose, or every selected row of an extended selection) is remembered as
// ids, and after any rebuild of the model (a reset or a layout change) the
// rows of those ids are found again through the model and selected, without
// taking it for a user's choice; when no row shows them, the view's
// selection is cleared and the ids kept or forgotten. In a tree the parents
// of a found row are expanded. Connected to the view's current model when
// built. GUI thread.
template <class Id> class KeepSelection {
public:
    struct Hooks {
        // The id a row shows; none for a row that shows nothing.
        std::function<std::optional<Id>(const QModelIndex& index)> idOf;
        // The index that shows `id`, invalid when none does. Not asked when
        // the keeper follows the rows (it walks the rows instead).
        std::function<QModelIndex(const Id& id)> indexOf;
        // The user chose (read the choice with id() or ids()); may be empty.
        std::function<void()> changed = {};
        // The keeper moved the selection onto the remembered row (a rebuild,
        // or a choice made elsewhere); may be empty.
        std::function<void(const QModelIndex& index)> shown = {};
    };
    enum class WhenHidden { keep, forget };
    // What the user's choice is: the current row; the selected row (focus
    // alone makes a row current); every selected row (an extended selection
    // of a flat table).
    enum class Follows { current, selection, rows };

    KeepSelection(QAbstractItemView& view, Hooks hooks, WhenHidden whenHidden = WhenHidden::keep,
        Follows follows = Follows::current)
        : m_view(view)
        , m_hooks(std::move(hooks))
        , m_whenHidden(whenHidden)
        , m_follows(follows)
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
            QObject::connect(selection, &QItemSelectionModel::selectionChanged, m_context.get(),
                [this] { userSelected(); });
        }
        QObject::connect(model, &QAbstractItemModel::modelReset, m_context.get(), [this] { restore(); });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, m_context.get(), [this] { restore(); });
    }
    KeepSelection(const KeepSelection&) = delete;
    KeepSelection& operator=(const KeepSelection&) = delete;

    // The one remembered id; none when none is, or several are.
    std::optional<Id> id() const
    {
        return m_ids.size() == 1 ? std::optional<Id>(*m_ids.begin()) : std::nullopt;
    }
    const std::unordered_set<Id>& ids() const { return m_ids; }
    // A selection made elsewhere (a hand-over, a menu): remembered and shown,
    // scrolled to when `scroll`; `changed` is not called.
    void select(std::optional<Id> id, bool scroll)
    {
        std::unordered_set<Id> ids;
        if (id)
            ids.insert(std::move(*id));
        select(std::move(ids), scroll);
    }
    void select(std::unordered_set<Id> ids, bool scroll)
    {
        m_ids = std::move(ids);
        restore(scroll);
    }
    // The column the current cell takes when the view had none.
    void setHomeColumn(int column) { m_homeColumn = column; }
    // Shows the remembered ids' rows again; called on every rebuild.
    void restore(bool scroll = false)
    {
        const bool outer = !m_restoring;
        m_restoring = true;
        if (m_follows == Follows::rows)
            restoreRows(scroll);
        else
            restoreRow(scroll);
        if (outer)
            m_restoring = false;
        m_view.viewport()->update();
    }
    // Runs a change of the model whose selection signals are not the user's
    // (rows inserted or removed), then shows the remembered rows again.
    template <class Change> void rebuild(Change&& change)
    {
        const bool outer = !m_restoring;
        m_restoring = true;
        std::forward<Change>(change)();
        if (outer)
            m_restoring = false;
        restore();
    }

private:
    int homeColumn() const
    {
        return std::max(m_view.selectionModel()->currentIndex().column(), m_homeColumn);
    }

    void restoreRow(bool scroll)
    {
        QItemSelectionModel* selection = m_view.selectionModel();
        const std::optional<Id> remembered = id();
        const QModelIndex found = remembered ? m_hooks.indexOf(*remembered) : QModelIndex();
        if (found.isValid()) {
            if (auto* tree = qobject_cast<QTreeView*>(&m_view)) {
                for (QModelIndex up = found.parent(); up.isValid(); up = up.parent())
                    tree->expand(up);
            }
            const QModelIndex current = selection->currentIndex();
            const QModelIndex index = found.siblingAtColumn(homeColumn());
            const bool moved = current != index || !selection->isRowSelected(index.row(), index.parent());
            if (moved)
                selection->setCurrentIndex(
                    index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            if (scroll)
                m_view.scrollTo(index);
            if (moved && m_hooks.shown)
                m_hooks.shown(index);
        } else {
            hidden();
        }
    }

    void restoreRows(bool scroll)
    {
        QAbstractItemModel* model = m_view.model();
        QItemSelectionModel* selection = m_view.selectionModel();
        QItemSelection rows;
        int first = -1;
        const int rowCount = model->rowCount();
        const int last = model->columnCount() - 1;
        for (int row = 0; !m_ids.empty() && row < rowCount; ++row) {
            const std::optional<Id> id = m_hooks.idOf(model->index(row, 0));
            if (!id || !m_ids.contains(*id))
                continue;
            if (first < 0)
                first = row;
            // Neighbouring rows join the range above them.
            if (!rows.isEmpty() && rows.last().bottom() == row - 1)
                rows.last() = QItemSelectionRange(rows.last().topLeft(), model->index(row, last));
            else
                rows.select(model->index(row, 0), model->index(row, last));
        }
        if (first < 0) {
            hidden();
            return;
        }
        const QModelIndex index = model->index(first, homeColumn());
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        selection->select(rows, QItemSelectionModel::ClearAndSelect);
        if (scroll)
            m_view.scrollTo(index);
    }

    // No row shows what is remembered.
    void hidden()
    {
        QItemSelectionModel* selection = m_view.selectionModel();
        if (m_follows == Follows::current) {
            if (selection->hasSelection() || selection->currentIndex().isValid())
                selection->clear();
        } else if (selection->hasSelection()) {
            selection->clearSelection();
        }
        if (m_whenHidden == WhenHidden::forget)
            m_ids.clear();
    }

    void userMoved(const QModelIndex& current)
    {
        if (m_restoring)
            return;
        std::unordered_set<Id> ids;
        if (current.isValid()) {
            if (std::optional<Id> id = m_hooks.idOf(current))
                ids.insert(std::move(*id));
        }
        chose(std::move(ids));
    }

    void userSelected()
    {
        if (m_restoring)
            return;
        std::unordered_set<Id> ids;
        for (const QModelIndex& row : m_view.selectionModel()->selectedRows()) {
            if (std::optional<Id> id = m_hooks.idOf(row))
                ids.insert(std::move(*id));
            if (m_follows == Follows::selection)
                break;
        }
        chose(std::move(ids));
    }

    void chose(std::unordered_set<Id> ids)
    {
        if (ids == m_ids)
            return;
        m_ids = std::move(ids);
        if (m_hooks.changed)
            m_hooks.changed();
    }

    QAbstractItemView& m_view;
    Hooks m_hooks;
    WhenHidden m_whenHidden;
    Follows m_follows;
    int m_homeColumn = 0;
    std::unordered_set<Id> m_ids;
    bool m_restoring = false;
    // The connections' context: they end with the keeper.
    std::unique_ptr<QObject> m_context;
};
