#pragma once

#include "Model/ESEvent.h"
#include "Model/Ids.h"

#include <span>
#include <string_view>
#include <vector>

// The exec events whose new image has this signer kind, in list order:
// exactly the events the statistics count in that kind's signer row. Pure;
// runs on a worker over a published list.
std::vector<EventID> execIDsBySigner(std::span<const ESEvent* const> events, SignerKind kind);

// The exec events whose new image is signed by this developer team, in list
// order: exactly the events the statistics count in that team's row. Pure;
// runs on a worker over a published list.
std::vector<EventID> execIDsByTeam(std::span<const ESEvent* const> events, std::string_view teamID);
