/*
 * Turns a seed into a ChaCha key once, then serves draws from a 64-word buffer that refill() fills
 * again when index_ reaches its end. The helpers all draw through next_u32(), directly or by
 * next_u64(), so the order and number of calls decide what later callers get: adding, dropping or
 * moving one draw shifts the rest of the stream.
 */
#include "gs_sim/core/rng.hpp"

#include <algorithm>
#include <bit>

namespace gs_sim {

namespace chacha {

void quarter_round(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d) {
    a += b;
    d = std::rotl(d ^ a, 16);
    c += d;
    b = std::rotl(b ^ c, 12);
    a += b;
    d = std::rotl(d ^ a, 8);
    c += d;
    b = std::rotl(b ^ c, 7);
}

// One pass of the loop is two rounds, first the four columns and then the four diagonals, so
// kRounds = 8 makes four passes. An odd count runs one round more than asked: 7 also makes four
// passes.
std::array<std::uint32_t, 16> block(const std::array<std::uint32_t, 16>& input, int rounds) {
    std::array<std::uint32_t, 16> x = input;
    for (int i = 0; i < rounds; i += 2) {
        quarter_round(x[0], x[4], x[8], x[12]);
        quarter_round(x[1], x[5], x[9], x[13]);
        quarter_round(x[2], x[6], x[10], x[14]);
        quarter_round(x[3], x[7], x[11], x[15]);
        quarter_round(x[0], x[5], x[10], x[15]);
        quarter_round(x[1], x[6], x[11], x[12]);
        quarter_round(x[2], x[7], x[8], x[13]);
        quarter_round(x[3], x[4], x[9], x[14]);
    }
    for (std::size_t i = 0; i < 16; ++i) x[i] += input[i];
    return x;
}

std::array<std::uint32_t, 8> key_from_seed(std::uint64_t seed) {
    std::array<std::uint32_t, 8> key{};
    std::uint64_t state = seed;
    for (auto& word : key) {
        state = state * 6364136223846793005ull + 11634580027462260723ull;
        auto xorshifted = static_cast<std::uint32_t>(((state >> 18) ^ state) >> 27);
        auto rot = static_cast<int>(state >> 59);
        // Stored little-endian and read back as a little-endian word: the word itself.
        word = std::rotr(xorshifted, rot);
    }
    return key;
}

}  // namespace chacha

SimRng::SimRng(std::uint64_t seed) : key_(chacha::key_from_seed(seed)), seed_(seed) {}

void SimRng::refill() {
    // "expand 32-byte k"
    std::array<std::uint32_t, 16> in{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    std::copy(key_.begin(), key_.end(), in.begin() + 4);
    in[14] = static_cast<std::uint32_t>(stream_);
    in[15] = static_cast<std::uint32_t>(stream_ >> 32);
    for (std::size_t b = 0; b < 4; ++b) {
        std::uint64_t ctr = counter_ + b;
        in[12] = static_cast<std::uint32_t>(ctr);
        in[13] = static_cast<std::uint32_t>(ctr >> 32);
        auto out = chacha::block(in, kRounds);
        std::copy(out.begin(), out.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(16 * b));
    }
    counter_ += 4;
    index_ = 0;
}

std::uint32_t SimRng::next_u32() {
    if (index_ >= kBufferWords) refill();
    return buffer_[index_++];
}

std::uint64_t SimRng::next_u64() {
    std::uint64_t lo = next_u32();
    std::uint64_t hi = next_u32();
    return (hi << 32) | lo;
}

bool sim_rng_chance(SimRng& rng, double p) {
    // u runs from 0 to 1 - 2^-53. With the strict test below, p = 1 therefore passes on every draw
    // and p = 0 on none.
    double u = static_cast<double>(rng.next_u64() >> 11) * 0x1.0p-53;
    return std::clamp(p, 0.0, 1.0) > u;
}

float sim_rng_f32(SimRng& rng) { return static_cast<float>(rng.next_u32() >> 8) * 0x1.0p-24f; }

double sim_rng_f64(SimRng& rng) { return static_cast<double>(rng.next_u64() >> 11) * 0x1.0p-53; }

std::optional<std::uint32_t> sim_rng_range_u32(SimRng& rng, std::uint32_t lo, std::uint32_t hi) {
    if (lo >= hi) return std::nullopt;
    const std::uint64_t span = hi - lo;
    // Words above `limit` are drawn again so that each remainder is equally likely. With span =
    // 10, 2^32 mod 10 is 6, so excess = 6 and limit = 4294967289; the 4294967290 accepted words
    // give each remainder 429496729 times.
    const std::uint64_t excess = ((1ull << 32) - span) % span;
    const std::uint64_t limit = (1ull << 32) - 1 - excess;
    std::uint32_t word = rng.next_u32();
    while (word > limit) word = rng.next_u32();
    return lo + static_cast<std::uint32_t>(word % span);
}

}  // namespace gs_sim
