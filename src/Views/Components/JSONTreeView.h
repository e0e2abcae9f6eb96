#pragma once

#include "Items/JSONTreeModel.h"
#include "Model/ESEvent.h"
#include "Model/SharedBytes.h"
#include "Support/LatestJob.h"

#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

class QMenu;

// The whole JSON object of one event as an indented tree of key and value
// rows. A single click on a row opens or closes it; the arrow keys walk the
// rows. The view is as tall as its open rows (up to kMaxHeight), so the
// column that holds it does the scrolling. The set of open key paths outlives
// the bytes shown: a new event opens the same paths, plus its event-type object.
// Bytes past kInlineBytes are read into a tree on a worker (half a gigabyte
// took seconds); the view shows no rows meanwhile. A press on a value that
// has no rows under it puts the value in place as read-only text, selectable
// by mouse and keys, until the focus leaves it or the rows change. GUI thread.
class JSONTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit JSONTreeView(QWidget* parent = nullptr);

    // The tree of new bytes (none when they are not one JSON object or
    // array), at once or, past kInlineBytes, when a worker has read them.
    void setRaw(SharedBytes raw);
    // The same for an event's bytes as read (RawJSON::read), kept alive
    // until the tree is built; when they are gone, no tree.
    void setRaw(std::shared_ptr<const ESEvent> event);
    bool hasRoot() const { return m_model.root() != nullptr; }
    // Why the bytes set last give no tree although they may be JSON: the
    // reason their event's bytes are gone; empty otherwise.
    const QString& unavailable() const { return m_unavailable; }
    // True while a worker reads the bytes set last.
    bool isBuilding() const { return m_build.isRunning(); }
    JSONTreeModel& treeModel() { return m_model; }
    const std::set<std::string>& expandedIDs() const { return m_expanded; }

    // "Copy Value" (when the node has a value) and "Copy Key Path".
    QMenu* makeContextMenu(const QModelIndex& index, QWidget* parent);

    // The value of `index` in place as selectable text, over where it is
    // drawn; none for a row with children or without a value.
    QPlainTextEdit* openValueEditor(const QModelIndex& index);
    QPlainTextEdit* valueEditor() const { return m_valueEditor; }
    // The row the value editor stands on, if any.
    QModelIndex valueEditorIndex() const { return m_valueEditor ? QModelIndex(m_valueIndex) : QModelIndex(); }
    void closeValueEditor();
    // Where the value of `index` is drawn, in the viewport's coordinates.
    QRect valueRect(const QModelIndex& index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kIndent = 12;
    static constexpr int kChevronWidth = 10;
    static constexpr int kSpacing = 4;
    static constexpr int kStringLines = 3;
    static constexpr int kMaxHeight = 20000;
    // Bytes read on the GUI thread: a few milliseconds' worth.
    static constexpr std::size_t kInlineBytes = 256 * 1024;

signals:
    // The bytes set last are shown (or found not to be a tree).
    void rootChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Built {
        std::shared_ptr<const JSONNode> root;
        QString unavailable;
    };
    void build(std::size_t size, std::function<Built()> work);
    void showRoot(Built built);
    void toggle(const QModelIndex& index);
    void updateHeight();
    int contentHeight(const QModelIndex& parent, int limit) const;
    // Hands a mouse event of the viewport to the value editor's.
    void forward(QMouseEvent* event);

    JSONTreeModel m_model;
    std::set<std::string> m_expanded{"$.event"};
    QPersistentModelIndex m_pressed;
    QPointer<QPlainTextEdit> m_valueEditor;
    QPersistentModelIndex m_valueIndex;
    // A press opened the editor: the drag that follows selects in it.
    bool m_forwarding = false;
    int m_laidOutWidth = -1;
    QString m_unavailable;
    // A build that fails shows no tree and says why.
    LatestJob<Built> m_build{this, [this](const JobFailure& failure) {
                                 showRoot({nullptr, failure.sentence(QStringLiteral("build the JSON tree"))});
                             }};
};
