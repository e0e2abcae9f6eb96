#pragma once

#include <memory>
#include <optional>
#include <utility>

// An optional value kept on the heap, with std::optional's interface, for
// members that most objects leave empty: the empty case costs one pointer
// instead of the value's size. An event's target and instigator processes
// take 600 of an event's 1,400 bytes as std::optional, yet most events have
// neither. Copies are deep; a moved-from value is empty.
template <class T> class HeapOptional {
public:
    using value_type = T;

    HeapOptional() = default;
    HeapOptional(std::nullopt_t) { }
    HeapOptional(const T& value)
        : m_value(std::make_unique<T>(value))
    { }
    HeapOptional(T&& value)
        : m_value(std::make_unique<T>(std::move(value)))
    { }
    HeapOptional(const std::optional<T>& value)
    {
        if (value)
            m_value = std::make_unique<T>(*value);
    }
    HeapOptional(std::optional<T>&& value)
    {
        if (value)
            m_value = std::make_unique<T>(std::move(*value));
    }
    HeapOptional(const HeapOptional& other)
        : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr)
    { }
    HeapOptional(HeapOptional&&) noexcept = default;
    HeapOptional& operator=(const HeapOptional& other)
    {
        if (this != &other)
            *this = HeapOptional(other);
        return *this;
    }
    HeapOptional& operator=(HeapOptional&&) noexcept = default;
    ~HeapOptional() = default;

    bool has_value() const { return m_value != nullptr; }
    explicit operator bool() const { return has_value(); }

    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return m_value.get(); }
    const T* operator->() const { return m_value.get(); }
    // Null when empty: for callers that take an optional process by pointer.
    const T* get() const { return m_value.get(); }

    T& value()
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }
    const T& value() const
    {
        if (!m_value)
            throw std::bad_optional_access();
        return *m_value;
    }

    template <class... Args> T& emplace(Args&&... args)
    {
        m_value = std::make_unique<T>(std::forward<Args>(args)...);
        return *m_value;
    }
    void reset() { m_value.reset(); }

    friend bool operator==(const HeapOptional& a, std::nullopt_t) { return !a.m_value; }
    friend bool operator==(const HeapOptional& a, const HeapOptional& b)
    {
        if (!a.m_value || !b.m_value)
            return !a.m_value && !b.m_value;
        return *a.m_value == *b.m_value;
    }

private:
    std::unique_ptr<T> m_value;
};
