#pragma once

#include <string>
#include <string_view>

// A case-insensitive substring query (case folding only: diacritics and width
// still count). The query is folded once; ASCII text is searched without ICU,
// other text is folded into per-thread buffers, so a search allocates nothing
// per field once those buffers have grown.
class TextQuery {
public:
    explicit TextQuery(std::string_view query);

    const std::string& text() const { return m_text; }
    bool empty() const { return m_text.empty(); }

    // An empty query is found nowhere.
    bool foundIn(std::string_view haystack) const;

private:
    std::string m_text;
    std::string m_foldedASCII; // the folded query when it is all ASCII
    std::u16string m_folded; // the folded query, for non-ASCII text
    bool m_isASCII = true;
};

// Case-insensitive substring test of a query used once.
bool containsCaseInsensitive(std::string_view haystack, std::string_view query);
