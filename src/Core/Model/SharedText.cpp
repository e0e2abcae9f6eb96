/*
 * Stores short texts inside the handle and longer ones in counted blocks, which an interner shares
 * between equal texts. While a Scope is active on a thread, a new text goes to that thread's cache
 * first and reaches the interner's locked stripes only on a miss. The cache takes references in
 * bulk as credits, so copying and dropping handles mostly changes a plain number instead of an
 * atomic one. Credits are already part of a block's count, and the interner's destructor gives the
 * unused ones back before it drops its own references.
 */
#include "Model/SharedText.h"

#include <cstring>
#include <new>
#include <ostream>

// Header and characters share one allocation, with a byte more for the terminator. The block
// starts with one reference, which belongs to the caller; intern overwrites that count before it
// publishes the block.
SharedText::Block* SharedText::make(std::string_view text, std::uint32_t hash)
{
    void* memory = ::operator new(offsetof(Block, text) + text.size() + 1);
    auto* block = new (memory) Block{{1}, hash, text.size(), {}};
    std::memcpy(block->text, text.data(), text.size());
    block->text[text.size()] = '\0';
    return block;
}

namespace {

// References a scope takes at once on a text it meets.
constexpr std::uint32_t kTextCredits = 64;

// The low bits of a text's hash as its block keeps them: never 0, which
// marks a copy of its own.
std::uint32_t textKey(std::size_t hash)
{
    // Setting the lowest bit makes hashes 6 and 7 both give key 7, so a matching key is only a
    // hint and lookups compare the text too.
    return static_cast<std::uint32_t>(hash) | 1u;
}

// The block a slot of an open-addressing table holds, or null: the slot
// itself in the interner's stripes, its entry's in a thread's cache.
template <class Block> Block* blockOf(Block* slot)
{
    return slot;
}
template <class Entry> auto* blockOf(const Entry& slot)
{
    return slot.block;
}

// Doubles a table (to `least` slots at first) and files its blocks again by
// their hash. Tables are kept at most half full, so probes stay short.
template <class Slot> void growTable(std::vector<Slot>& table, std::size_t least)
{
    // `least` must be a power of two: doubling keeps it one, and the mask works only then. With
    // 1024 an empty table gets 1024 slots, then 2048.
    std::vector<Slot> grown(std::max(least, 2 * table.size()), Slot{});
    const std::size_t mask = grown.size() - 1;
    for (const Slot& slot : table) {
        if (const auto* block = blockOf(slot)) {
            std::size_t at = block->hash & mask;
            while (blockOf(grown[at]) != nullptr)
                at = (at + 1) & mask;
            // The whole slot is copied, so a cache entry keeps its credits. The blocks in a table
            // are distinct, so no texts need comparing.
            grown[at] = slot;
        }
    }
    table = std::move(grown);
}

} // namespace

SharedText SharedText::joined(std::span<const SharedText> parts, char separator)
{
    // One separator between neighbours: "ab" and "c" need 1 + 2 + 1 = 4 bytes.
    std::size_t size = parts.empty() ? 0 : parts.size() - 1;
    for (const SharedText& part : parts)
        size += part.size();
    // A short result goes through the constructor, so it can be stored inline or shared. A longer
    // one is written straight into its block, with hash 0 because it is in no table.
    if (size < kOwnCopyFrom) {
        std::string text;
        text.reserve(size);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i != 0)
                text += separator;
            text += parts[i].view();
        }
        return SharedText(std::string_view(text));
    }
    void* memory = ::operator new(offsetof(Block, text) + size + 1);
    auto* block = new (memory) Block{{1}, 0, size, {}};
    char* out = block->text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0)
            *out++ = separator;
        const std::string_view part = parts[i].view();
        std::memcpy(out, part.data(), part.size());
        out += part.size();
    }
    *out = '\0';
    SharedText result;
    result.m_bits = reinterpret_cast<std::uintptr_t>(block);
    return result;
}

SharedText::SharedText(std::string_view text)
{
    if (text.empty())
        return;
    if (text.size() <= kInlineSize) {
        // The size sits above the tag in the low byte and the text starts at the second byte,
        // which relies on the low byte coming first in memory.
        m_bits = (text.size() << 1) | kInlineTag;
        std::memcpy(reinterpret_cast<char*>(&m_bits) + 1, text.data(), text.size());
        return;
    }
    Block* held = nullptr;
    if (TextInterner::Cache* cache = TextInterner::current())
        held = cache->take(text);
    else
        held = make(text, 0);
    m_bits = reinterpret_cast<std::uintptr_t>(held);
}

// Pays for a new handle with a credit, leaving the atomic count alone. False means nothing was
// counted, so the reference still has to be taken on the block.
bool SharedText::retainInScope(Block* block) noexcept
{
    TextInterner::Cache* cache = TextInterner::current();
    if (cache == nullptr)
        return false;
    auto* entry = cache->find(block);
    if (entry == nullptr || entry->credits == 0)
        return false;
    --entry->credits;
    return true;
}

// Turns the dropped handle's reference into a credit for a later copy. The block's count stays as
// it is, so credits may rise above kTextCredits.
bool SharedText::releaseInScope(Block* block) noexcept
{
    TextInterner::Cache* cache = TextInterner::current();
    if (cache == nullptr)
        return false;
    auto* entry = cache->find(block);
    if (entry == nullptr)
        return false;
    ++entry->credits;
    return true;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text)
{
    return out << text.view();
}

TextInterner::Cache*& TextInterner::current() noexcept
{
    static thread_local Cache* cache = nullptr;
    return cache;
}

// Scopes nest by remembering the previous cache, so they must end in reverse order and on the
// thread that began them.
TextInterner::Scope::Scope(TextInterner& interner)
    : m_previous(std::exchange(current(), &interner.threadCache()))
{ }

TextInterner::Scope::~Scope()
{
    current() = m_previous;
}

TextInterner::Cache& TextInterner::threadCache()
{
    // The cache this thread used last, when it was this interner's.
    static thread_local std::uint64_t lastSerial = 0;
    static thread_local Cache* last = nullptr;
    // Compares serials, not addresses, because a new interner may lie where a destroyed one was
    // and `last` would then dangle. Serials start at 1, so the initial 0 matches none.
    if (lastSerial == m_serial)
        return *last;
    const std::lock_guard lock(m_cachesMutex);
    last = m_caches.emplace_back(std::make_unique<Cache>(*this)).get();
    lastSerial = m_serial;
    return *last;
}

// Looks for this very block, not for an equal text. The probe ends because a table at most half
// full has an empty slot.
TextInterner::Cache::Entry* TextInterner::Cache::find(const Block* block) noexcept
{
    if (table.empty())
        return nullptr;
    const std::size_t mask = table.size() - 1;
    for (std::size_t at = block->hash & mask;; at = (at + 1) & mask) {
        Entry& entry = table[at];
        if (entry.block == block)
            return &entry;
        if (entry.block == nullptr)
            return nullptr;
    }
}

TextInterner::Block* TextInterner::Cache::take(std::string_view text)
{
    const std::size_t hash = std::hash<std::string_view>{}(text);
    const std::uint32_t key = textKey(hash);
    // Growing comes before the probe, since it moves the slots. A table of 1024 takes 512 texts
    // and doubles for the next.
    if (2 * (count + 1) > table.size())
        growTable(table, 1024);
    const std::size_t mask = table.size() - 1;
    std::size_t at = key & mask;
    for (;; at = (at + 1) & mask) {
        Entry& entry = table[at];
        if (entry.block == nullptr)
            break;
        if (entry.block->hash == key && std::string_view(entry.block->text, entry.block->size) == text) {
            // A refill is one atomic addition of 64, of which 63 remain after this handle. Relaxed
            // order is enough because the interner's table keeps the block alive.
            if (entry.credits == 0) {
                entry.block->references.fetch_add(kTextCredits, std::memory_order_relaxed);
                entry.credits = kTextCredits;
            }
            --entry.credits;
            return entry.block;
        }
    }
    Block* block = interner.intern(text, hash, kTextCredits);
    table[at] = {block, kTextCredits - 1};
    ++count;
    return block;
}

TextInterner::TextInterner()
    : m_stripes(std::make_unique<Stripe[]>(kStripes))
    , m_serial([] {
        static std::atomic<std::uint64_t> serials{0};
        return serials.fetch_add(1, std::memory_order_relaxed) + 1;
    }())
{ }

// No thread may still be using the interner, as nothing is locked here. For a text handed out once
// the count is 1 + 64; returning 63 credits leaves 2, and dropping the table's reference leaves
// the handle's 1.
TextInterner::~TextInterner()
{
    // The references the threads took in advance and did not hand out; the
    // table still holds one of each text, so none reaches zero here.
    for (const auto& cache : m_caches) {
        for (const Cache::Entry& entry : cache->table) {
            if (entry.block && entry.credits > 0)
                entry.block->references.fetch_sub(entry.credits, std::memory_order_relaxed);
        }
    }
    // The table's own reference to each text; handles keep theirs.
    for (std::size_t s = 0; s < kStripes; ++s) {
        for (Block* block : m_stripes[s].table) {
            if (block && block->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
                ::operator delete(block);
        }
    }
}

std::size_t TextInterner::size() const
{
    std::size_t count = 0;
    for (std::size_t s = 0; s < kStripes; ++s) {
        // Stripes are locked one after another, so the sum is no snapshot while other threads add
        // texts.
        const std::lock_guard lock(m_stripes[s].mutex);
        count += m_stripes[s].count;
    }
    return count;
}

TextInterner::Block* TextInterner::intern(std::string_view text, std::size_t hash, std::uint32_t references)
{
    const std::uint32_t key = textKey(hash);
    // The stripe comes from the upper hash bits and the slot from the lower ones, so texts within
    // one stripe still spread over its table.
    Stripe& stripe = m_stripes[(hash >> 32) % kStripes];
    const std::lock_guard lock(stripe.mutex);
    if (2 * (stripe.count + 1) > stripe.table.size())
        growTable(stripe.table, 64);
    const std::size_t mask = stripe.table.size() - 1;
    for (std::size_t at = key & mask;; at = (at + 1) & mask) {
        Block* block = stripe.table[at];
        if (block == nullptr) {
            // The table's own reference, and the ones asked for.
            block = SharedText::make(text, key);
            // A plain store will do: other threads can reach the block only through this stripe,
            // whose lock is still held.
            block->references.store(1 + references, std::memory_order_relaxed);
            stripe.table[at] = block;
            ++stripe.count;
            return block;
        }
        if (block->hash == key && std::string_view(block->text, block->size) == text) {
            block->references.fetch_add(references, std::memory_order_relaxed);
            return block;
        }
    }
}
