#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// An optional value kept on the heap, with std::optional's interface, for
// members that most objects leave empty: the empty case costs one pointer
// instead of the value's size (an event's optional texts, which most events
// lack, take 40 bytes each as std::optional). Copies are deep; a moved-from
// value is empty.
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
    // A value of anything T is made from, such as a text for a string.
    template <class U>
    requires std::constructible_from<T, U&&> && std::is_pointer_v<std::decay_t<U>> HeapOptional& operator=(
        U&& value)
    {
        m_value = std::make_unique<T>(std::forward<U>(value));
        return *this;
    }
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

    // Reads as a std::optional where one is asked for: a copy of the value,
    // or a view of it (valid while this holds it).
    template <class U>
    requires std::constructible_from<U, const T&>
    operator std::optional<U>() const
    {
        if (!m_value)
            return std::nullopt;
        return U(*m_value);
    }

    template <class U> T value_or(U&& fallback) const
    {
        return m_value ? *m_value : static_cast<T>(std::forward<U>(fallback));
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

    template <class U>
    requires std::same_as<U, T>
    friend bool operator==(const HeapOptional& a, const std::optional<U>& b)
    {
        if (!a.m_value || !b)
            return !a.m_value && !b;
        return *a.m_value == *b;
    }
    // Against a value: equal when present and equal to it, as std::optional.
    friend bool operator==(const HeapOptional& a, const T& b) { return a.m_value && *a.m_value == b; }

private:
    std::unique_ptr<T> m_value;
};
