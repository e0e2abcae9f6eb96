#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// A record that many values share instead of each holding a copy of its
// own: an event's processes, which eslogger repeats in every message of the
// process. The record is immutable while shared: every read goes through
// const access (`->`, `*`, `get`, `value`, even on a handle that is not
// const), and a write goes through `edit()`, which first copies a record
// that another handle shares. So handles keep value semantics (copies are
// cheap, and a change to one never shows in another), and a copy is made
// only where the code says `edit()`, never by a read through a non-const
// handle. A handle may be read from any thread; like any value, it is
// written by one thread at a time.
//
// SharedRecord<T, true> is optional, with std::optional's interface (an
// empty handle has no value); SharedRecord<T, false> always reads as a
// value, the default T when nothing was assigned, and converts to const T&.
// The record and its count of handles, in one block: eight bytes a record
// and a handle less than a std::shared_ptr's. Both kinds of handle share it.
template <class T> struct SharedRecordNode {
    T value;
    std::atomic<std::uint32_t> references{1};
};

template <class T, bool kOptional> class SharedRecord {
public:
    using value_type = T;

    SharedRecord() = default;
    SharedRecord(const T& value)
        : m_node(new Node{value})
    { }
    SharedRecord(T&& value)
        : m_node(new Node{std::move(value)})
    { }
    SharedRecord(const SharedRecord& other) noexcept
        : m_node(other.m_node)
    {
        retain();
    }
    SharedRecord(SharedRecord&& other) noexcept
        : m_node(std::exchange(other.m_node, nullptr))
    { }
    SharedRecord& operator=(const SharedRecord& other) noexcept
    {
        SharedRecord(other).swap(*this);
        return *this;
    }
    SharedRecord& operator=(SharedRecord&& other) noexcept
    {
        SharedRecord(std::move(other)).swap(*this);
        return *this;
    }
    ~SharedRecord() { release(); }
    // The same record under the other kind of handle.
    template <bool kOther>
    requires(kOther != kOptional) explicit SharedRecord(const SharedRecord<T, kOther>& other) noexcept
        : m_node(other.m_node)
    {
        retain();
    }
    SharedRecord(std::nullopt_t) requires kOptional { }
    SharedRecord(const std::optional<T>& value) requires kOptional
    {
        if (value)
            m_node = new Node{*value};
    }
    SharedRecord(std::optional<T>&& value) requires kOptional
    {
        if (value)
            m_node = new Node{std::move(*value)};
    }

    void swap(SharedRecord& other) noexcept { std::swap(m_node, other.m_node); }

    bool has_value() const requires kOptional { return m_node != nullptr; }
    explicit operator bool() const requires kOptional { return m_node != nullptr; }
    operator const T&() const requires(!kOptional) { return read(); }

    const T& operator*() const { return read(); }
    const T* operator->() const { return &read(); }
    // The record to write, this handle's own: a record that another handle
    // shares is copied first, and an empty handle gets a default one.
    T& edit() { return write(); }
    // Null when an optional handle is empty.
    const T* get() const { return kOptional ? (m_node ? &m_node->value : nullptr) : &read(); }
    // Whether both handles share one record (or both hold nothing).
    bool sharesWith(const SharedRecord& other) const { return m_node == other.m_node; }

    const T& value() const
    {
        if (kOptional && !m_node)
            throw std::bad_optional_access();
        return read();
    }
    template <class... Args> T& emplace(Args&&... args)
    {
        SharedRecord(new Node{T(std::forward<Args>(args)...)}).swap(*this);
        return m_node->value;
    }
    void reset() { SharedRecord().swap(*this); }

    friend bool operator==(const SharedRecord& a, std::nullopt_t) requires kOptional { return !a.m_node; }
    friend bool operator==(const SharedRecord& a, const SharedRecord& b)
    {
        if (a.m_node == b.m_node)
            return true;
        if (kOptional && (!a.m_node || !b.m_node))
            return false;
        return a.read() == b.read();
    }
    friend bool operator==(const SharedRecord& a, const T& b)
    {
        if (kOptional && !a.m_node)
            return false;
        return a.read() == b;
    }

private:
    using Node = SharedRecordNode<T>;

    explicit SharedRecord(Node* node) noexcept
        : m_node(node)
    { }
    void retain() const noexcept
    {
        if (m_node)
            m_node->references.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept
    {
        if (m_node && m_node->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_node;
    }
    const T& read() const
    {
        if (m_node)
            return m_node->value;
        static const T empty{};
        return empty;
    }
    T& write()
    {
        // A record no other handle shares is written in place.
        if (!m_node)
            SharedRecord(new Node{T{}}).swap(*this);
        else if (m_node->references.load(std::memory_order_acquire) > 1)
            SharedRecord(new Node{m_node->value}).swap(*this);
        return m_node->value;
    }

    template <class, bool> friend class SharedRecord;

    Node* m_node = nullptr;
};
