#pragma once

#include <cstddef>
#include <cstdint>

// SplitMix64: the seeded source of every deterministic choice (the sample
// incident, the stream self-test's chunk sizes, generated benchmark data).
// Each draw adds the golden-ratio step to the state and mixes it; all
// arithmetic wraps at 64 bits.
struct SplitMix64 {
    std::uint64_t state = 0;

    constexpr std::uint64_t next() { return mix(state += 0x9E3779B97F4A7C15ull); }

    // The finaliser alone: spreads every input bit over the output (also
    // used to turn hashes into identifiers).
    static constexpr std::uint64_t mix(std::uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // A draw reduced modulo `bound` (bound > 0).
    constexpr std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
};
