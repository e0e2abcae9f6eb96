/*
 * Keeps one pending id; take() clears it through setId, so idChanged also fires when one was
 * pending.
 */
#include "Store/ProcessSelection.h"

void ProcessSelection::setId(std::optional<std::int64_t> id)
{
    if (id == m_id)
        return;
    m_id = id;
    emit idChanged();
}

std::optional<std::int64_t> ProcessSelection::take()
{
    const auto taken = m_id;
    setId(std::nullopt);
    return taken;
}
