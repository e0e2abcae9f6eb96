#pragma once

#include "Model/ESEvent.h"
#include "Model/Ids.h"

#include <span>
#include <vector>

// The exec events whose new image has this signer kind, in list order:
// exactly the events the statistics count in that kind's signer row. Pure;
// runs on a worker over a published list.
std::vector<EventID> execIDsBySigner(std::span<const ESEvent* const> events, SignerKind kind);
