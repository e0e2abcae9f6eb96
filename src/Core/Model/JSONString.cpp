/*
 * Writes JSON string literals in one pass over the bytes. `run` marks the first byte not yet
 * copied and `i` the byte being looked at. Bytes that may stay only move `i` on; one that must be
 * replaced first has the pending run copied out, then its replacement, and the run restarts behind
 * it.
 */
#include "Model/JSONString.h"

#include "Model/UTF8.h"

void appendJSONString(std::string& out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0; // start of the bytes that need no escape
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const UTF8::Sequence sequence = UTF8::sequenceAt(text, i);
            if (!sequence.valid) {
                out.append(text.data() + run, i - run);
                out += UTF8::kReplacement;
                // `i` moves to the same place below, so the ill-formed bytes are left out of the
                // next run.
                run = i + sequence.length;
            }
            i += sequence.length;
            continue;
        }
        out.append(text.data() + run, i - run);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
        run = ++i;
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

std::string jsonString(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    appendJSONString(out, text);
    return out;
}
