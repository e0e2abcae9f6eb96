/*
 * Cuts UTF-8 text after a number of characters by stepping an ICU character iterator over its
 * bytes in place; the result is a view into the caller's text and is valid only as long as that
 * is.
 */
#include "Model/Graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

std::string_view prefixGraphemes(std::string_view text, std::size_t count)
{
    if (text.size() <= count) // each character takes at least one byte
        return text;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        utext_close(utext);
        return text.substr(0, count);
    }
    breaks->setText(utext, status);
    int32_t boundary = breaks->first();
    for (std::size_t i = 0; i < count && boundary != icu::BreakIterator::DONE; ++i)
        boundary = breaks->next();
    utext_close(utext);
    // The text ran out first: "e" with a combining accent is 3 bytes, so it passes the size test
    // for a count of 2, yet holds one character.
    if (boundary == icu::BreakIterator::DONE)
        return text;
    return text.substr(0, static_cast<std::size_t>(boundary)); // UTF-8 UText indexes are byte offsets
}
