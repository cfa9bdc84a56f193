#include "gs_sim/core/rng.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace gs_sim;

// The quarter round and the 20-round block of RFC 7539 (sections 2.1.1 and
// 2.3.2) check the block function that the stream runs with eight rounds.
TEST(ChaCha, QuarterRoundVector) {
    std::uint32_t a = 0x11111111, b = 0x01020304, c = 0x9b8d6f43, d = 0x01234567;
    chacha::quarter_round(a, b, c, d);
    EXPECT_EQ(a, 0xea2a92f4u);
    EXPECT_EQ(b, 0xcb1cf8ceu);
    EXPECT_EQ(c, 0x4581472eu);
    EXPECT_EQ(d, 0x5881c4bbu);
}

TEST(ChaCha, Rfc7539BlockVectorWithTwentyRounds) {
    std::array<std::uint32_t, 16> in{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574,
                                     0x03020100, 0x07060504, 0x0b0a0908, 0x0f0e0d0c,
                                     0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c,
                                     0x00000001, 0x09000000, 0x4a000000, 0x00000000};
    std::array<std::uint32_t, 16> want{0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3,
                                       0xc7f4d1c7, 0x0368c033, 0x9aaa2204, 0x4e6cd4c3,
                                       0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                                       0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
    EXPECT_EQ(chacha::block(in, 20), want);
}

// The published eight-round vector: all-zero key, nonce and counter. This is
// the round count the stream runs with, serialised little-endian as it is.
TEST(ChaCha, EightRoundBlockVectorWithZeroKey) {
    std::array<std::uint32_t, 16> in{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    auto out = chacha::block(in, SimRng::kRounds);
    std::string hex;
    for (std::uint32_t word : out) {
        for (int byte = 0; byte < 4; ++byte) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", (word >> (8 * byte)) & 0xffu);
            hex += two;
        }
    }
    EXPECT_EQ(hex,
              "3e00ef2f895f40d67f5bb8e81f09a5a12c840ec3ce9a7f3b181be188ef711a1e"
              "984ce172b9216f419f445367456d5619314a42a3da86b001387bfdb80e0cfe42");
}

// Our own known answers for seed 0, also reproduced by an independent model
// of the generator when they were pinned.
TEST(SimRng, SeedZeroKnownAnswers) {
    std::array<std::uint32_t, 8> key{0xf973f2ec, 0x45cdb581, 0x7346f087, 0xad6cad06,
                                     0xe3a3d0d0, 0x67e71733, 0x72ea9bf2, 0xfe7d8ad7};
    EXPECT_EQ(chacha::key_from_seed(0), key);
    SimRng r(0);
    EXPECT_EQ(r.seed(), 0u);
    EXPECT_EQ(r.next_u32(), 0xa79a3b6cu);
    EXPECT_EQ(r.next_u32(), 0xb585f767u);
    EXPECT_EQ(r.next_u64(), 0x7746a55fbad8c037ull);
    SimRng f(0);
    EXPECT_EQ(sim_rng_f32(f), static_cast<float>(0xa79a3b6cu >> 8) * 0x1.0p-24f);
    EXPECT_FLOAT_EQ(sim_rng_f32(f), 0.70907545f);  // (0xb585f767 >> 8) / 2^24
    SimRng d(0);
    EXPECT_DOUBLE_EQ(sim_rng_f64(d), 0.7090754154265618);
    // The 64th and 65th words straddle the first refill.
    SimRng s(0);
    for (int i = 0; i < 63; ++i) s.next_u32();
    EXPECT_EQ(s.next_u64(), (0xd39cb892ull << 32) | 0x57a1550cull);
    EXPECT_EQ(s.block_counter(), 8u);
    EXPECT_EQ(s.words_left(), 63u);
}

TEST(SimRng, SameSeedSameStreamOtherSeedOther) {
    SimRng a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 200; ++i) {
        std::uint32_t x = a.next_u32();
        EXPECT_EQ(x, b.next_u32());
        differs = differs || x != c.next_u32();
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a, b);
}

TEST(SimRng, RangeEdgeCases) {
    // A span of one takes one word and gives lo.
    SimRng r(0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sim_rng_range_u32(r, 5, 6), 5u);
    EXPECT_EQ(r.words_left(), 59u);
    // An empty range gives none and draws nothing.
    EXPECT_EQ(sim_rng_range_u32(r, 6, 6), std::nullopt);
    EXPECT_EQ(sim_rng_range_u32(r, 7, 3), std::nullopt);
    EXPECT_EQ(r.words_left(), 59u);
    // [0, 3) rejects only the top word 2^32 - 1: find it in the stream and see it skipped.
    SimRng s(0);
    for (int i = 0; i < 1000; ++i) {
        auto v = sim_rng_range_u32(s, 0, 3);
        ASSERT_TRUE(v);
        EXPECT_LT(*v, 3u);
    }
    SimRng t(0);
    EXPECT_EQ(sim_rng_range_u32(t, 0, 3), 0xa79a3b6cu % 3);
    EXPECT_EQ(sim_rng_range_u32(t, 10, 20), 10 + 0xb585f767u % 10);
}

TEST(SimRng, ChanceAlwaysDrawsOnce) {
    struct Case {
        double p;
        bool want;
    };
    for (Case c : {Case{0.0, false}, Case{-1.0, false}, Case{1.0, true}, Case{2.0, true},
                   Case{std::nan(""), false}}) {
        SimRng r(0);
        EXPECT_EQ(sim_rng_chance(r, c.p), c.want) << c.p;
        EXPECT_EQ(r.words_left(), 62u);
    }
    SimRng r(0);
    // u of seed 0's first draw is 0.709...
    EXPECT_TRUE(sim_rng_chance(r, 0.71));
    SimRng q(0);
    EXPECT_FALSE(sim_rng_chance(q, 0.70));
}

TEST(SimRng, UnitDrawsNeverReachOne) {
    EXPECT_LT(static_cast<float>(0xffffffffu >> 8) * 0x1.0p-24f, 1.0f);
    EXPECT_LT(static_cast<double>(~0ull >> 11) * 0x1.0p-53, 1.0);
    SimRng r(7);
    for (int i = 0; i < 10000; ++i) {
        float f = sim_rng_f32(r);
        EXPECT_GE(f, 0.0f);
        EXPECT_LT(f, 1.0f);
    }
}
