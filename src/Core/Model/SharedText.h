#pragma once

#include <atomic>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

class TextInterner;

// An immutable text that many values share instead of each holding a copy:
// the paths, arguments, rows and signing ids of events, which eslogger
// repeats in message after message (a capture of 153k events holds 810k such
// texts, 38k of them distinct). One pointer wide; copies share the text and
// count references atomically, so a handle may be copied and dropped on any
// thread. The empty text holds nothing, and a text of up to kInlineSize
// bytes is held in the handle itself, as std::string holds short ones: the
// types and most row values of events ("open", "yes") cost no block and no
// reference count, and reading them touches no other memory.
//
// A view (`view()`, the conversion to std::string_view, `c_str()`, `data()`,
// `begin()`, `substr()`) is therefore valid only while the handle it came
// from lives where it is, as a view of a std::string is: a short text moves
// with its handle, so growing a vector of handles leaves the views of its
// short texts dangling. Views are handed out only from a handle that is not
// about to go (a temporary handle gives none: the compiler says so); code
// that keeps views past a move of the handles keeps copies of the handles
// instead, or views of handles that stay put (a published list's events).
//
// A text made while a TextInterner::Scope stands on the thread is looked up
// in that interner and shares the one copy of equal texts made before it;
// elsewhere each text is a copy of its own. Either way handles compare, hash
// and order by their characters.
class SharedText {
public:
    SharedText() noexcept = default;
    SharedText(std::string_view text); // NOLINT: a text converts as a std::string would
    SharedText(const std::string& text) // NOLINT
        : SharedText(std::string_view(text))
    { }
    SharedText(const char* text) // NOLINT
        : SharedText(std::string_view(text))
    { }
    SharedText(const SharedText& other) noexcept
        : m_bits(other.m_bits)
    {
        retain();
    }
    SharedText(SharedText&& other) noexcept
        : m_bits(std::exchange(other.m_bits, 0))
    { }
    SharedText& operator=(const SharedText& other) noexcept
    {
        SharedText(other).swap(*this);
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept
    {
        SharedText(std::move(other)).swap(*this);
        return *this;
    }
    ~SharedText() { release(); }

    // The longest text held in the handle: its bytes follow the tag byte,
    // and a zero ends them.
    static constexpr std::size_t kInlineSize = sizeof(std::uintptr_t) - 2;

    void swap(SharedText& other) noexcept { std::swap(m_bits, other.m_bits); }

    // `parts` joined by `separator`, made in place: a command line of
    // hundreds of megabytes is never held twice while it is made. A text
    // from kOwnCopyFrom bytes on is a copy of its own, never interned.
    static constexpr std::size_t kOwnCopyFrom = std::size_t{1} << 20;
    static SharedText joined(std::span<const SharedText> parts, char separator);

    std::string_view view() const& noexcept
    {
        if (m_bits & kInlineTag)
            return {inlineText(), (m_bits & 0xff) >> 1};
        if (const Block* held = block())
            return {held->text, held->size};
        return {};
    }
    operator std::string_view() const& noexcept { return view(); } // NOLINT: reads as a view
    // No view of a handle about to go: a short text's view points into it.
    std::string_view view() const&& = delete;
    operator std::string_view() const&& = delete;
    // A copy of its own; explicit, so that no copy is made unseen.
    explicit operator std::string() const { return str(); }
    std::string str() const { return std::string(view()); }
    // Null-terminated.
    const char* c_str() const& noexcept
    {
        if (m_bits & kInlineTag)
            return inlineText();
        return m_bits ? block()->text : "";
    }
    const char* c_str() const&& = delete;
    const char* data() const& noexcept { return c_str(); }
    const char* data() const&& = delete;
    std::size_t size() const noexcept { return view().size(); }
    std::size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return m_bits == 0; }
    // Whether the text is held in the handle rather than in a shared block.
    bool isInline() const noexcept { return (m_bits & kInlineTag) != 0; }
    const char* begin() const& noexcept { return c_str(); }
    const char* end() const& noexcept { return c_str() + size(); }
    const char* begin() const&& = delete;
    const char* end() const&& = delete;
    char operator[](std::size_t at) const noexcept { return c_str()[at]; }
    char front() const noexcept { return c_str()[0]; }
    char back() const noexcept { return c_str()[size() - 1]; }

    std::size_t find(std::string_view text, std::size_t from = 0) const noexcept
    {
        return view().find(text, from);
    }
    std::size_t find(char c, std::size_t from = 0) const noexcept { return view().find(c, from); }
    std::size_t rfind(std::string_view text, std::size_t from = std::string_view::npos) const noexcept
    {
        return view().rfind(text, from);
    }
    std::size_t rfind(char c, std::size_t from = std::string_view::npos) const noexcept
    {
        return view().rfind(c, from);
    }
    bool starts_with(std::string_view text) const noexcept { return view().starts_with(text); }
    bool starts_with(char c) const noexcept { return view().starts_with(c); }
    bool ends_with(std::string_view text) const noexcept { return view().ends_with(text); }
    bool ends_with(char c) const noexcept { return view().ends_with(c); }
    std::string_view substr(std::size_t from, std::size_t count = std::string_view::npos) const&
    {
        return view().substr(from, count);
    }
    std::string_view substr(std::size_t, std::size_t = std::string_view::npos) const&& = delete;

    // Whether both handles hold the one copy (or both are empty, or hold the
    // same short text in themselves).
    bool sharesWith(const SharedText& other) const noexcept { return m_bits == other.m_bits; }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept
    {
        return a.m_bits == b.m_bits || a.view() == b.view();
    }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const SharedText& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) noexcept
    {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) noexcept
    {
        return a.view() <=> b;
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) noexcept
    {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const SharedText& a, const char* b) noexcept
    {
        return a.view() <=> std::string_view(b);
    }

    friend std::string operator+(const SharedText& a, std::string_view b) { return concat(a.view(), b); }
    friend std::string operator+(const SharedText& a, const std::string& b) { return concat(a.view(), b); }
    friend std::string operator+(const SharedText& a, const char* b) { return concat(a.view(), b); }
    friend std::string operator+(std::string_view a, const SharedText& b) { return concat(a, b.view()); }
    friend std::string operator+(const std::string& a, const SharedText& b) { return concat(a, b.view()); }
    friend std::string operator+(const char* a, const SharedText& b) { return concat(a, b.view()); }

private:
    friend class TextInterner;

    static std::string concat(std::string_view a, std::string_view b)
    {
        std::string joined;
        joined.reserve(a.size() + b.size());
        joined.append(a).append(b);
        return joined;
    }

    struct Block {
        std::atomic<std::uint32_t> references;
        std::uint32_t hash; // low bits of the text's hash when interned (never 0), else 0
        std::size_t size;
        char text[1]; // `size` bytes and a terminating zero
    };

    static Block* make(std::string_view text, std::uint32_t hash);
    // Interned texts go through the thread's scope first, which holds
    // references in advance: a text that every event repeats would
    // otherwise have its count written by every core at once.
    void retain() const noexcept
    {
        Block* held = block();
        if (held && !(held->hash != 0 && retainInScope(held)))
            held->references.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept
    {
        Block* held = block();
        if (held && !(held->hash != 0 && releaseInScope(held))
            && held->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            ::operator delete(held);
    }
    static bool retainInScope(Block* block) noexcept;
    static bool releaseInScope(Block* block) noexcept;

    // Blocks are at least 8-byte aligned, so a set low bit marks a text held
    // in the handle: the low byte is then the tag with the length above it
    // (the low byte comes first in memory here), the text follows it.
    static_assert(std::endian::native == std::endian::little);
    static constexpr std::uintptr_t kInlineTag = 1;
    Block* block() const noexcept
    {
        return (m_bits & kInlineTag) ? nullptr : reinterpret_cast<Block*>(m_bits);
    }
    const char* inlineText() const noexcept { return reinterpret_cast<const char*>(&m_bits) + 1; }

    std::uintptr_t m_bits = 0; // 0, a Block*, or a text held inline
};

// Holds one copy of each distinct text made under its scopes, for as long as
// it lives; the texts outlive it with their last handle. Scopes on several
// threads may use one interner at once. Its table is split in stripes under
// a lock each, and each thread keeps the texts it has met in a table of its
// own, with references taken in advance, so that a text met again costs
// neither a lock nor a write to memory that other threads write too.
//
// Texts are shared only where a Scope stands: a SharedText made on a thread
// without one (a test's event, a record built by hand, a live message read
// without a scope) silently gets a copy of its own, which costs a block a
// text. Code that makes many events opens a scope for its run, as the
// capture reader, the live reader and the benchmarks' generators do.
class TextInterner {
    struct Cache;

public:
    TextInterner();
    ~TextInterner();
    TextInterner(const TextInterner&) = delete;
    TextInterner& operator=(const TextInterner&) = delete;

    // Routes the texts made on this thread to `interner` while it stands;
    // scopes nest, the innermost one holding. Scopes of one interner on one
    // thread share that thread's table, which lasts as long as the interner.
    class Scope {
    public:
        explicit Scope(TextInterner& interner);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Cache* m_previous;
    };

    // The number of distinct texts held.
    std::size_t size() const;

private:
    friend class SharedText;
    using Block = SharedText::Block;

    // A thread's texts met so far, keyed by their characters' hash.
    struct Cache {
        struct Entry {
            Block* block = nullptr;
            std::uint32_t credits = 0; // references taken and not handed out yet
        };
        explicit Cache(TextInterner& interner)
            : interner(interner)
        { }
        Block* take(std::string_view text);
        Entry* find(const Block* block) noexcept;

        TextInterner& interner;
        std::vector<Entry> table;
        std::size_t count = 0;
    };

    // An open-addressing table of blocks, keyed by their characters.
    struct Stripe {
        mutable std::mutex mutex;
        std::vector<Block*> table;
        std::size_t count = 0;
    };
    static constexpr std::size_t kStripes = 64;

    // The text's block with `references` more references on it.
    Block* intern(std::string_view text, std::size_t hash, std::uint32_t references);
    // The calling thread's cache, made on its first scope.
    Cache& threadCache();
    static Cache*& current() noexcept;

    std::unique_ptr<Stripe[]> m_stripes;
    std::uint64_t m_serial; // tells interners apart where one was made where another died
    std::mutex m_cachesMutex;
    std::vector<std::unique_ptr<Cache>> m_caches;
};

std::ostream& operator<<(std::ostream& out, const SharedText& text);

template <> struct std::hash<SharedText> {
    std::size_t operator()(const SharedText& text) const noexcept
    {
        return std::hash<std::string_view>{}(text);
    }
};

template <> struct fmt::formatter<SharedText> : fmt::formatter<std::string_view> {
    template <class Context> auto format(const SharedText& text, Context& context) const
    {
        return fmt::formatter<std::string_view>::format(text.view(), context);
    }
};
