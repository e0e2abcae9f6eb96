#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

enum class ESCategory { process, file, auth, account, security, system, memory, ipc };

inline constexpr std::array<ESCategory, 8> kAllCategories = {
    ESCategory::process,
    ESCategory::file,
    ESCategory::auth,
    ESCategory::account,
    ESCategory::security,
    ESCategory::system,
    ESCategory::memory,
    ESCategory::ipc,
};

std::string_view rawValue(ESCategory category);
std::optional<ESCategory> categoryFromRaw(std::string_view raw);

// One known Endpoint Security event type.
struct ESEventType {
    std::string name;
    std::optional<std::int64_t> notifyNumber;
    std::optional<std::int64_t> authNumber;
    ESCategory category = ESCategory::system;
    std::string summary;

    const std::string& id() const { return name; }
    // Display words of the name, computed once when the catalogue is built.
    const std::string& title() const { return m_title; }

    bool operator==(const ESEventType& other) const
    {
        return name == other.name && notifyNumber == other.notifyNumber && authNumber == other.authNumber
            && category == other.category && summary == other.summary;
    }

private:
    friend class ESCatalog;
    std::string m_title;
};

// The display title of a type name: pieces between underscores, mapped through
// a word table or given an upper-case first character, joined by spaces.
std::string typeTitle(std::string_view name);

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept
    {
        return std::hash<std::string_view>{}(text);
    }
};

// The fixed catalogue of the 106 known event types. Built once on first use
// (thread-safe), read-only afterwards, so any thread may read it without a lock.
class ESCatalog {
public:
    static const ESCatalog& shared();

    std::vector<ESEventType> types;
    std::unordered_map<std::string, const ESEventType*, StringHash, std::equal_to<>> byName;
    std::unordered_map<std::int64_t, const ESEventType*> byNotifyNumber;

    const ESEventType* find(std::string_view name) const;
    const ESEventType* findNotify(std::int64_t number) const;
    std::string_view summary(std::string_view name) const;
    std::vector<ESEventType> typesIn(ESCategory category) const;

private:
    ESCatalog();
};

enum class ESPreset { essentials, processes, fileChanges, access, verbose };

inline constexpr std::array<ESPreset, 5> kAllPresets = {
    ESPreset::essentials,
    ESPreset::processes,
    ESPreset::fileChanges,
    ESPreset::access,
    ESPreset::verbose,
};

// The raw value is also the preset's display title.
std::string_view rawValue(ESPreset preset);
std::optional<ESPreset> presetFromRaw(std::string_view raw);
std::span<const std::string_view> presetEvents(ESPreset preset);
