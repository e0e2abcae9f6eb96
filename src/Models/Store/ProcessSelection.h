#pragma once

#include <QObject>

#include <cstdint>
#include <optional>

// A request to the process screen to select one process-tree node. A screen
// writes the node id and then switches to the process screen; the process
// screen takes the id into its own selection and clears it. GUI thread only.
class ProcessSelection : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    std::optional<std::int64_t> id() const { return m_id; }
    // Signals only when the value changes; a second request replaces the first.
    void setId(std::optional<std::int64_t> id);
    // The pending id, leaving none behind.
    std::optional<std::int64_t> take();

signals:
    void idChanged();

private:
    std::optional<std::int64_t> m_id;
};
