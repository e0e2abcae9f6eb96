#pragma once

#include <memory>
#include <optional>
#include <utility>

// A record that many values share instead of each holding a copy of its
// own: an event's processes, which eslogger repeats in every message of the
// process. The record is immutable while shared; a write through a handle
// that shares it copies it first, so handles keep value semantics (copies
// are cheap, and a change to one never shows in another). A handle may be
// read from any thread; like any value, it is written by one thread at a
// time.
//
// SharedRecord<T, true> is optional, with std::optional's interface (an
// empty handle has no value); SharedRecord<T, false> always reads as a
// value, the default T when nothing was assigned, and converts to const T&.
template <class T, bool kOptional> class SharedRecord {
public:
    using value_type = T;

    SharedRecord() = default;
    SharedRecord(const T& value)
        : m_value(std::make_shared<T>(value))
    { }
    SharedRecord(T&& value)
        : m_value(std::make_shared<T>(std::move(value)))
    { }
    // The same record under the other kind of handle.
    template <bool kOther>
    requires(kOther != kOptional) explicit SharedRecord(const SharedRecord<T, kOther>& other)
        : m_value(other.m_value)
    { }
    SharedRecord(std::nullopt_t) requires kOptional { }
    SharedRecord(const std::optional<T>& value) requires kOptional
    {
        if (value)
            m_value = std::make_shared<T>(*value);
    }
    SharedRecord(std::optional<T>&& value) requires kOptional
    {
        if (value)
            m_value = std::make_shared<T>(std::move(*value));
    }

    bool has_value() const requires kOptional { return m_value != nullptr; }
    explicit operator bool() const requires kOptional { return m_value != nullptr; }
    operator const T&() const requires(!kOptional) { return read(); }

    const T& operator*() const { return read(); }
    const T* operator->() const { return &read(); }
    // Writes go to a record of this handle's own.
    T& operator*() { return write(); }
    T* operator->() { return &write(); }
    // Null when an optional handle is empty.
    const T* get() const { return kOptional ? m_value.get() : &read(); }
    // Whether both handles share one record (or both hold nothing).
    bool sharesWith(const SharedRecord& other) const { return m_value == other.m_value; }

    const T& value() const
    {
        if (kOptional && !m_value)
            throw std::bad_optional_access();
        return read();
    }
    T& value()
    {
        if (kOptional && !m_value)
            throw std::bad_optional_access();
        return write();
    }
    template <class... Args> T& emplace(Args&&... args)
    {
        auto fresh = std::make_shared<T>(std::forward<Args>(args)...);
        T& result = *fresh;
        m_value = std::move(fresh);
        return result;
    }
    void reset() { m_value.reset(); }

    friend bool operator==(const SharedRecord& a, std::nullopt_t) requires kOptional { return !a.m_value; }
    friend bool operator==(const SharedRecord& a, const SharedRecord& b)
    {
        if (a.m_value == b.m_value)
            return true;
        if (kOptional && (!a.m_value || !b.m_value))
            return false;
        return a.read() == b.read();
    }
    friend bool operator==(const SharedRecord& a, const T& b)
    {
        if (kOptional && !a.m_value)
            return false;
        return a.read() == b;
    }

private:
    const T& read() const
    {
        if (m_value)
            return *m_value;
        static const T empty{};
        return empty;
    }
    T& write()
    {
        // Every record is made as a T by this class, so the const_cast is sound.
        if (!m_value)
            m_value = std::make_shared<T>();
        else if (m_value.use_count() > 1)
            m_value = std::make_shared<T>(*m_value);
        return const_cast<T&>(*m_value);
    }

    template <class, bool> friend class SharedRecord;

    std::shared_ptr<const T> m_value;
};
