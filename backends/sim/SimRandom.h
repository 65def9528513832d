// The simulation's own random numbers: small, fast, and the same on every standard library, so
// a seed gives the same frames everywhere (std::normal_distribution promises no such thing).
#pragma once

#include <cmath>
#include <cstdint>

namespace vantri {

// SplitMix64: mixes any 64-bit value into a well-spread one; also seeds the generator.
constexpr std::uint64_t simMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

constexpr std::uint64_t simHash(std::uint64_t a, std::uint64_t b) {
    return simMix(a ^ simMix(b));
}

// xoshiro256**.
class SimRandom {
public:
    explicit SimRandom(std::uint64_t seed) {
        std::uint64_t s = seed;
        for (auto& word : state_) {
            s = simMix(s);
            word = s;
        }
    }

    std::uint64_t next() {
        const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }

    // In [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    // Standard normal (Box-Muller; the second value of each pair is kept for the next call).
    double gaussian() {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        double u = uniform();
        while (u <= 0.0) {
            u = uniform();
        }
        const double v = uniform();
        const double r = std::sqrt(-2.0 * std::log(u));
        constexpr double kTwoPi = 6.283185307179586;
        spare_ = r * std::sin(kTwoPi * v);
        hasSpare_ = true;
        return r * std::cos(kTwoPi * v);
    }

private:
    static constexpr std::uint64_t rotl(std::uint64_t x, int k) {
        return (x << k) | (x >> (64 - k));
    }

    std::uint64_t state_[4];
    double spare_ = 0.0;
    bool hasSpare_ = false;
};

} // namespace vantri
