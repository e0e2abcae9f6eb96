#pragma once

#include "Support/HugePages.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A map from 64-bit keys to non-negative ids for the hot loop of one
// analysis: open addressing with linear probing in one array kept at most
// half full, so a lookup reads one cache line where a node-based map divides
// by a prime and chases two or three pointers, and a new key allocates
// nothing (the node-based map of the process tree spent 6% of a large build
// in lookups and rehashes). Not a general container: ids only, no erase.
class FlatIdMap {
public:
    static constexpr std::int64_t kAbsent = -1;

    // Room for `expected` keys before the first growth.
    explicit FlatIdMap(std::size_t expected = 0) { allocate(capacityFor(expected)); }

    std::size_t size() const { return m_size; }

    std::int64_t find(std::uint64_t key) const
    {
        for (std::size_t i = slotOf(key);; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.id == kAbsent || slot.key == key)
                return slot.id;
        }
    }

    // The id stored for `key` (writable) and whether `id` was stored just now
    // because the key was new. The reference is valid until the next insert.
    std::pair<std::int64_t&, bool> insert(std::uint64_t key, std::int64_t id)
    {
        if (2 * (m_size + 1) > m_slots.size())
            grow();
        for (std::size_t i = slotOf(key);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.id == kAbsent) {
                slot = Slot{key, id};
                ++m_size;
                return {slot.id, true};
            }
            if (slot.key == key)
                return {slot.id, false};
        }
    }

private:
    struct Slot {
        std::uint64_t key = 0;
        std::int64_t id = kAbsent;
    };

    static std::size_t capacityFor(std::size_t expected)
    {
        std::size_t capacity = 16;
        while (capacity < 2 * expected)
            capacity *= 2;
        return capacity;
    }

    // Fibonacci hashing: the top bits of the product depend on every key
    // bit, so keys that differ only in their low half (pid versions, nearby
    // pids) spread over the whole array.
    std::size_t slotOf(std::uint64_t key) const
    {
        key ^= key >> 29;
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> m_shift);
    }

    void allocate(std::size_t capacity)
    {
        m_slots = {};
        m_slots.reserve(capacity);
        HugePages::adviseCapacity(m_slots);
        m_slots.resize(capacity);
        m_mask = capacity - 1;
        m_shift = 64;
        for (std::size_t c = capacity; c > 1; c /= 2)
            --m_shift;
    }

    void grow()
    {
        std::vector<Slot> old = std::move(m_slots);
        allocate(old.size() * 2);
        for (const Slot& slot : old) {
            if (slot.id == kAbsent)
                continue;
            std::size_t i = slotOf(slot.key);
            while (m_slots[i].id != kAbsent)
                i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
    std::size_t m_mask = 0;
    int m_shift = 64;
};
