#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// An immutable view into a shared byte buffer that keeps the buffer alive.
// Events point into the capture they came from instead of copying their JSON.
class SharedBytes {
public:
    SharedBytes() = default;
    explicit SharedBytes(std::string bytes)
    {
        auto owned = std::make_shared<const std::string>(std::move(bytes));
        m_view = *owned;
        m_owner = std::move(owned);
    }
    SharedBytes(std::shared_ptr<const void> owner, std::string_view view)
        : m_owner(std::move(owner))
        , m_view(view)
    { }

    std::string_view view() const { return m_view; }
    const char* data() const { return m_view.data(); }
    std::size_t size() const { return m_view.size(); }
    bool empty() const { return m_view.empty(); }

    // The same bytes under an owner of their own, which keeps this one's
    // alive. Threads that slice many events out of one buffer each take
    // one: a reference count that every core increments at once costs more
    // than the slicing it counts.
    SharedBytes withOwnOwner() const
    {
        return SharedBytes(std::make_shared<const std::shared_ptr<const void>>(m_owner), m_view);
    }

    // A part of this buffer sharing its owner; offset and length are clamped.
    SharedBytes slice(std::size_t offset, std::size_t length) const
    {
        return SharedBytes(m_owner, m_view.substr(std::min(offset, m_view.size()), length));
    }

private:
    std::shared_ptr<const void> m_owner;
    std::string_view m_view;
};
