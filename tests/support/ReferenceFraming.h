#pragma once

#include "ES/ESParser.h"

#include <string_view>

// The framing rules applied one byte at a time, with no shortcuts: the
// reference the reader's block-wise scan must agree with on any input.
inline ESParser::Framing referenceFrame(std::string_view data, bool isStream)
{
    ESParser::Framing result;
    const auto addIssue = [&result](std::size_t offset, const char* message) {
        if (result.issues.size() < ESParser::kMaxIssues)
            result.issues.push_back({static_cast<std::int64_t>(offset), message});
        else
            ++result.issuesLeftOut;
    };
    bool inString = false;
    bool escape = false;
    std::size_t depth = 0;
    std::size_t start = 0;
    std::size_t lastEnd = 0;
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    std::size_t p = 0;
    for (; p < data.size(); ++p) {
        const char byte = data[p];
        if (inString) {
            if (escape)
                escape = false;
            else if (byte == '"')
                inString = false;
            else if (byte == '\\')
                escape = true;
            continue;
        }
        if (depth == 0 && data.substr(p, 3) == kMark) {
            p += 2; // a byte-order mark wherever an object may begin
            continue;
        }
        if (depth == 0 && isStream && p + 3 > data.size() && kMark.starts_with(data.substr(p))) {
            // The start of a mark at the end of a stream read waits for the rest.
            result.consumed = static_cast<std::int64_t>(p);
            return result;
        }
        if (byte == '"') {
            inString = true;
        } else if (byte == '{') {
            if (depth == 0)
                start = p;
            ++depth;
        } else if (byte == '}') {
            if (depth == 0) {
                addIssue(p, "Unbalanced closing brace");
            } else if (--depth == 0) {
                result.ranges.emplace_back(start, p + 1);
                lastEnd = p + 1;
            }
        } else if (depth == 0 && byte != '\t' && byte != '\n' && byte != '\r' && byte != ' ' && byte != ','
            && byte != '[' && byte != ']') {
            addIssue(p, "Unexpected text outside a JSON object");
            const auto lineFeed = data.find('\n', p);
            if (lineFeed == std::string_view::npos) {
                p = data.size();
                break;
            }
            p = lineFeed;
            lastEnd = p;
        }
    }
    const bool objectOpen = depth > 0;
    result.consumed = static_cast<std::int64_t>(objectOpen || inString ? lastEnd : data.size());
    if (!isStream && objectOpen) {
        // Kept past the cap too.
        result.issues.push_back({static_cast<std::int64_t>(start), "Truncated JSON object at end of file"});
        result.consumed = static_cast<std::int64_t>(data.size());
    }
    return result;
}
