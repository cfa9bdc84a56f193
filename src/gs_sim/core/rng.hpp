#pragma once
// The simulation's random stream.
//
// A ChaCha keystream with eight rounds used as a generator: a 256-bit key, a
// 64-bit block counter and a 64-bit stream number (0), producing four 64-byte
// blocks at a time into a buffer of 64 words that the draws hand out in order.
// The key comes from a 64-bit seed through eight PCG32 (XSH-RR) outputs, so a
// seed names the whole stream. Every random decision of the simulation draws
// from one such stream in the tick's fixed system order, which makes a run
// reproducible from its seed and its commands.
#include <array>
#include <cstdint>
#include <optional>

namespace gs_sim {

namespace chacha {
// The sixteen-word ChaCha state after `rounds` rounds (an even number),
// added to the input: one keystream block, word by word.
std::array<std::uint32_t, 16> block(const std::array<std::uint32_t, 16>& input, int rounds);
void quarter_round(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d);
// The key that a 64-bit seed expands to.
std::array<std::uint32_t, 8> key_from_seed(std::uint64_t seed);
}  // namespace chacha

class SimRng {
public:
    static constexpr int kRounds = 8;
    static constexpr std::size_t kBufferWords = 64;

    SimRng() : SimRng(0) {}
    explicit SimRng(std::uint64_t seed);

    std::uint64_t seed() const { return seed_; }
    std::uint32_t next_u32();
    // Two words, the first as the low half (across a refill if need be).
    std::uint64_t next_u64();
    // The block counter of the next refill.
    std::uint64_t block_counter() const { return counter_; }
    std::size_t words_left() const { return kBufferWords - index_; }

    bool operator==(const SimRng&) const = default;

private:
    void refill();

    std::array<std::uint32_t, 8> key_{};
    std::uint64_t counter_ = 0;
    std::uint64_t stream_ = 0;
    std::array<std::uint32_t, kBufferWords> buffer_{};
    std::size_t index_ = kBufferWords;  // a new stream starts empty
    std::uint64_t seed_ = 0;
};

inline SimRng sim_rng_new(std::uint64_t seed) { return SimRng(seed); }

// True with probability clamp(p, 0, 1); one 64-bit draw whatever p is. A NaN p is false.
bool sim_rng_chance(SimRng& rng, double p);
// [0, 1) from one 32-bit draw (24 bits of it).
float sim_rng_f32(SimRng& rng);
// [0, 1) from one 64-bit draw (53 bits of it).
double sim_rng_f64(SimRng& rng);
// Uniform in [lo, hi) by rejection. An empty range (lo >= hi) draws nothing
// and gives none: the caller treats the value as absent.
std::optional<std::uint32_t> sim_rng_range_u32(SimRng& rng, std::uint32_t lo, std::uint32_t hi);

}  // namespace gs_sim
