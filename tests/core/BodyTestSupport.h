#pragma once

// Shared harness of the body decoder tables: a body is wrapped into a whole
// one-line eslogger message, read through the public parser entry, and the
// decoded event is compared field by field with what the case expects. Every
// field is compared, so an expectation left at its default asserts absence.

#include "Model/ESEvent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline void PrintTo(const KV& kv, std::ostream* os)
{
    *os << kv.key << " = " << kv.value;
}

namespace BodyTest {

// The acting process of every wrapped message.
inline constexpr std::string_view kActorPath = "/usr/bin/actor";
inline constexpr std::int32_t kActorPID = 100;

struct Want {
    std::string detail{};
    std::vector<KV> fields{};
    std::vector<SharedText> paths{};
    std::vector<SharedText> args{};
    std::vector<SharedText> dyldEnv{};
    std::optional<std::string> cwd{};
    std::optional<bool> success{};
    std::optional<std::string> failureReason{};
    std::optional<std::string> username{};
    std::optional<std::string> targetUser{};
    std::optional<std::string> address{};
    std::optional<std::int32_t> targetPID{};
    std::optional<std::int32_t> instigatorPID{};
};

struct Case {
    std::string_view name; // test name: letters, digits and underscores
    std::string_view type;
    std::string_view body; // the JSON object under "event" -> {type: …}
    Want want;
};

// The whole message line around `body`.
std::string wrap(std::string_view type, std::string_view body);

// Parses the wrapped line; fails the test (and returns an empty event) when
// the parser yields anything but exactly one event.
ESEvent decode(std::string_view type, std::string_view body);

void expectMatches(const ESEvent& event, const Want& want);

// Per-family tables, also read by the coverage test over the catalogue.
std::span<const Case> processCases();
std::span<const Case> fileCases();
std::span<const Case> authCases();
std::span<const Case> securityCases();

inline std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.name);
}

} // namespace BodyTest

inline void PrintTo(const BodyTest::Case& c, std::ostream* os)
{
    *os << c.type << " " << c.body;
}
