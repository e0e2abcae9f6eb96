/*
 * Copies bytes out as well-formed UTF-8 in a single pass. The sequence check judges one position
 * and tells how far to advance; the appending loop asks it only about non-ASCII bytes, and the
 * string-returning form wraps that loop.
 */
#include "Model/UTF8.h"

UTF8::Sequence UTF8::sequenceAt(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {1, true};
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no UTF-16 surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        // 80–C1 and F5–FF can start no sequence, so the byte is rejected alone.
        return {1, false};
    }
    // Only the second byte has a narrowed range; the rest are 80–BF.
    std::size_t valid = 1;
    // Stops before the first byte that does not fit, which the caller then judges as a new lead:
    // E2 82 41 gives length 2, invalid, and 41 is kept.
    while (valid < length && at + valid < text.size()) {
        const unsigned char next = byte(at + valid);
        if (next < (valid == 1 ? low : 0x80) || next > (valid == 1 ? high : 0xBF))
            break;
        ++valid;
    }
    return {valid, valid == length};
}

void UTF8::appendLossy(std::string& out, std::string_view bytes)
{
    std::size_t run = 0; // start of the well-formed bytes not yet copied
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Sequence sequence = sequenceAt(bytes, i);
        if (!sequence.valid) {
            // Well-formed bytes are copied a run at a time; the next run starts past the bad part.
            out.append(bytes.substr(run, i - run));
            out += kReplacement;
            run = i + sequence.length;
        }
        i += sequence.length;
    }
    out.append(bytes.substr(run));
}

std::string UTF8::lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    appendLossy(out, bytes);
    return out;
}
