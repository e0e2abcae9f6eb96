#include "Model/TextMatch.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool isASCII(std::string_view text)
{
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

constexpr char lowerASCII(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the bytes of haystack hold needle (ASCII, lower-case) in any ASCII case.
bool asciiContains(std::string_view haystack, std::string_view needle)
{
    if (needle.size() > haystack.size())
        return false;
    const char first = needle.front();
    const char firstUpper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    const std::size_t last = haystack.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        const char c = haystack[i];
        if (c != first && c != firstUpper)
            continue;
        std::size_t j = 1;
        while (j < needle.size() && lowerASCII(haystack[i + j]) == needle[j])
            ++j;
        if (j == needle.size())
            return true;
    }
    return false;
}

// UTF-8 → case-folded UTF-16 into `out`; invalid bytes become U+FFFD.
void foldInto(std::string_view text, std::vector<UChar>& scratch, std::vector<UChar>& out)
{
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX / 4));
    scratch.resize(static_cast<std::size_t>(length) + 1);
    int32_t utf16Length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(scratch.data(), static_cast<int32_t>(scratch.size()), &utf16Length, text.data(),
        length, 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) {
        out.clear();
        return;
    }
    // Full folding can grow a string (ß → ss): at most three units per unit.
    out.resize(static_cast<std::size_t>(utf16Length) * 3 + 1);
    status = U_ZERO_ERROR;
    const int32_t foldedLength = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), scratch.data(),
        utf16Length, U_FOLD_CASE_DEFAULT, &status);
    out.resize(U_FAILURE(status) ? 0 : static_cast<std::size_t>(foldedLength));
}

} // namespace

TextQuery::TextQuery(std::string_view query)
    : m_text(query)
{
    if (query.empty())
        return;
    std::vector<UChar> scratch;
    std::vector<UChar> folded;
    foldInto(query, scratch, folded);
    m_folded.assign(folded.begin(), folded.end());
    m_isASCII = std::all_of(m_folded.begin(), m_folded.end(), [](char16_t c) { return c < 0x80; });
    if (m_isASCII) {
        m_foldedASCII.reserve(m_folded.size());
        for (char16_t c : m_folded)
            m_foldedASCII.push_back(static_cast<char>(c));
    }
}

bool TextQuery::foundIn(std::string_view haystack) const
{
    if (m_folded.empty() || haystack.empty())
        return false;
    // An ASCII query found among the ASCII characters of any text is found in
    // its folding too (ASCII folds one to one, and a UTF-8 sequence holds no
    // ASCII byte), so most hits need no scan for non-ASCII bytes first: the
    // process screen's filter runs over hundreds of thousands of nodes.
    if (m_isASCII && asciiContains(haystack, m_foldedASCII))
        return true;
    if (isASCII(haystack)) {
        // Folding ASCII text yields ASCII, so a query that folds to anything
        // else cannot occur in it, and an ASCII one was looked for above.
        return false;
    }
    thread_local std::vector<UChar> scratch;
    thread_local std::vector<UChar> folded;
    foldInto(haystack, scratch, folded);
    std::u16string_view text(reinterpret_cast<const char16_t*>(folded.data()), folded.size());
    return text.find(m_folded) != std::u16string_view::npos;
}

bool containsCaseInsensitive(std::string_view haystack, std::string_view query)
{
    return TextQuery(query).foundIn(haystack);
}
