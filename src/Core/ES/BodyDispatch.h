#pragma once

#include <string_view>

class BodyDecoder;

// A family decoder: fills the event of `decoder` from its body.
using BodyFunction = void (*)(BodyDecoder& decoder);

// The decoder of a catalogued type name (exact, case-sensitive); null for
// every other name, which is then decoded generically.
BodyFunction bodyDecoderFor(std::string_view type);
