#include "Model/SharedText.h"

#include <cstring>
#include <new>
#include <ostream>

SharedText::Block* SharedText::make(std::string_view text, std::uint32_t hash)
{
    void* memory = ::operator new(offsetof(Block, text) + text.size() + 1);
    auto* block = new (memory) Block{{1}, hash, text.size(), {}};
    std::memcpy(block->text, text.data(), text.size());
    block->text[text.size()] = '\0';
    return block;
}

SharedText::SharedText(std::string_view text)
{
    if (text.empty())
        return;
    if (TextInterner* interner = TextInterner::current())
        m_block = interner->intern(text);
    else
        m_block = make(text, 0);
}

std::ostream& operator<<(std::ostream& out, const SharedText& text)
{
    return out << text.view();
}

TextInterner*& TextInterner::current() noexcept
{
    static thread_local TextInterner* interner = nullptr;
    return interner;
}

TextInterner::Scope::Scope(TextInterner& interner) noexcept
    : m_previous(std::exchange(current(), &interner))
{ }

TextInterner::Scope::~Scope()
{
    current() = m_previous;
}

TextInterner::TextInterner()
    : m_stripes(std::make_unique<Stripe[]>(kStripes))
{ }

TextInterner::~TextInterner()
{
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
        const std::lock_guard lock(m_stripes[s].mutex);
        count += m_stripes[s].count;
    }
    return count;
}

TextInterner::Block* TextInterner::intern(std::string_view text)
{
    const std::size_t hash = std::hash<std::string_view>{}(text);
    const auto low = static_cast<std::uint32_t>(hash);
    Stripe& stripe = m_stripes[(hash >> 32) % kStripes];
    const std::lock_guard lock(stripe.mutex);
    // Kept at most half full, so probes stay short.
    if (2 * (stripe.count + 1) > stripe.table.size()) {
        std::vector<Block*> grown(std::max<std::size_t>(64, 2 * stripe.table.size()), nullptr);
        const std::size_t mask = grown.size() - 1;
        for (Block* block : stripe.table) {
            if (block == nullptr)
                continue;
            std::size_t at = block->hash & mask;
            while (grown[at] != nullptr)
                at = (at + 1) & mask;
            grown[at] = block;
        }
        stripe.table = std::move(grown);
    }
    const std::size_t mask = stripe.table.size() - 1;
    for (std::size_t at = low & mask;; at = (at + 1) & mask) {
        Block* block = stripe.table[at];
        if (block == nullptr) {
            // One reference for the table, one for the handle made.
            block = SharedText::make(text, low);
            block->references.store(2, std::memory_order_relaxed);
            stripe.table[at] = block;
            ++stripe.count;
            return block;
        }
        if (block->hash == low && std::string_view(block->text, block->size) == text) {
            block->references.fetch_add(1, std::memory_order_relaxed);
            return block;
        }
    }
}
