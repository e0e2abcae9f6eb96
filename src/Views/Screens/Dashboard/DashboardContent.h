#pragma once

#include "Analysis/CaptureStats.h"
#include "Analysis/Finding.h"
#include "Model/CaptureSource.h"
#include "Style/Palette.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// What the Overview shows, computed from the store's values as pure
// functions: tile values, the header line and the cards' contents.
namespace DashboardContent {

// ---- Header ----
// The sources' names joined by ", ".
QString subtitle(std::span<const CaptureSource> sources);
// "first – last  ·  span" when both ends are known.
std::optional<QString> spanLine(const CaptureStats& stats);

// ---- Tiles ----
enum class Tile { events, findings, executions, untrusted, failures, users };
inline constexpr std::array<Tile, 6> kAllTiles
    = {Tile::events, Tile::findings, Tile::executions, Tile::untrusted, Tile::failures, Tile::users};

struct TileContent {
    QString title;
    QString value;
    QString detail;
    QString symbol;
    Palette::Tint tint;
};

struct TileInputs {
    const CaptureStats& stats;
    std::span<const Finding> findings;
    std::size_t sourceCount;
    std::size_t processCount;
};

TileContent tile(Tile which, const TileInputs& inputs);

// ---- Findings card ----
// Chips in this order, each with its count.
inline constexpr std::array<Severity, 5> kChipOrder
    = {Severity::critical, Severity::high, Severity::medium, Severity::low, Severity::info};
std::array<std::int64_t, 5> severityCounts(std::span<const Finding> findings); // indexed by raw severity
// Findings of medium or higher: most severe first, then newest; ties keep
// the store's order; at most `limit`.
std::vector<const Finding*> topFindings(std::span<const Finding> findings, std::size_t limit = 7);
inline constexpr const char* kNoTopFindings = "No medium or higher findings";

// ---- Event mini lists ----
inline constexpr std::size_t kMiniListRows = 8;
inline constexpr const char* kPersistenceEmpty = "No background items or profiles were registered.";
inline constexpr const char* kPrivacyEmpty = "No privacy permissions changed.";
inline constexpr const char* kShowAllLabel = "background items & TCC";

// The events of the last 8 ids that the store still holds, in id-list order.
std::vector<const ESEvent*> miniListRows(
    std::span<const EventID> ids, const std::function<const ESEvent*(EventID)>& lookup);
// "Show all N…" when more than 8 ids, else none.
std::optional<QString> showAllText(std::size_t idCount);

// Title and detail of a background item or profile event.
std::pair<std::string, std::string> persistenceCard(const ESEvent& event);
// Title and detail of a privacy change.
std::pair<std::string, std::string> privacyCard(const ESEvent& event);

} // namespace DashboardContent
