#include "Model/RowOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <unordered_map>

SortOrder promoteSortKey(SortOrder order, int column, bool ascending)
{
    std::erase_if(order, [column](const SortKey& key) { return key.column == column; });
    order.insert(order.begin(), SortKey{column, ascending});
    return order;
}

std::vector<std::uint32_t> localizedRanks(std::span<const std::string_view> texts, const char* locale)
{
    std::vector<std::uint32_t> ranks(texts.size(), 0);
    if (texts.empty())
        return ranks;

    // Distinct texts first: a column of 10,000 rows often holds a dozen users.
    std::unordered_map<std::string_view, std::uint32_t> slotOf;
    std::vector<std::string_view> distinct;
    std::vector<std::uint32_t> slots(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto [it, added] = slotOf.try_emplace(texts[i], static_cast<std::uint32_t>(distinct.size()));
        if (added)
            distinct.push_back(texts[i]);
        slots[i] = it->second;
    }

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where
        = (locale && *locale) ? icu::Locale::createCanonical(locale) : icu::Locale::getDefault();
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(where, status));
    std::vector<std::string> keys(distinct.size());
    if (U_SUCCESS(status) && collator) {
        // Secondary strength ignores case; numeric collation orders "file9" before "file10".
        collator->setStrength(icu::Collator::SECONDARY);
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        for (std::size_t i = 0; i < distinct.size(); ++i) {
            const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
                icu::StringPiece(distinct[i].data(), static_cast<std::int32_t>(distinct[i].size())));
            std::string& key = keys[i];
            key.resize(64);
            std::int32_t length = collator->getSortKey(
                text, reinterpret_cast<std::uint8_t*>(key.data()), static_cast<std::int32_t>(key.size()));
            if (length > static_cast<std::int32_t>(key.size())) {
                key.resize(static_cast<std::size_t>(length));
                length = collator->getSortKey(
                    text, reinterpret_cast<std::uint8_t*>(key.data()), static_cast<std::int32_t>(key.size()));
            }
            key.resize(static_cast<std::size_t>(std::max(length, 0)));
        }
    } else {
        // Without a collator, byte order is the best that can be given.
        for (std::size_t i = 0; i < distinct.size(); ++i)
            keys[i] = std::string(distinct[i]);
    }

    std::vector<std::uint32_t> byKey(distinct.size());
    for (std::uint32_t i = 0; i < byKey.size(); ++i)
        byKey[i] = i;
    std::sort(
        byKey.begin(), byKey.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    std::vector<std::uint32_t> rankOfSlot(distinct.size());
    std::uint32_t rank = 0;
    for (std::size_t i = 0; i < byKey.size(); ++i) {
        if (i > 0 && keys[byKey[i]] != keys[byKey[i - 1]])
            ++rank;
        rankOfSlot[byKey[i]] = rank;
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
        ranks[i] = rankOfSlot[slots[i]];
    return ranks;
}
