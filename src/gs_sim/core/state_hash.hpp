#pragma once
// A running hash of simulation state, fed field by field. Plain records need
// no code of their own: an aggregate is taken apart into its fields (up to
// 48), so a field added to a component is hashed without anyone remembering
// to. Floats go in by their bits, so two runs agree only when they computed
// the same numbers, not merely close ones; containers go in with their
// sizes, optionals and variants with which alternative they hold.
//
//     StateHasher h;
//     hash_value(h, health);  // Health{current, max}: two doubles, by bits
//     h.value();
//
// What cannot be taken apart (a class with private state, a function) needs
// a `hash_value(StateHasher&, const T&)` overload found beside the type, or
// is refused at compile time; unordered containers are hashed so that their
// order does not count.
#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace gs_sim {

class StateHasher {
public:
    void u64(std::uint64_t v) {
        // FNV-1a over the eight bytes, then a final mix when read.
        for (int i = 0; i < 8; ++i) {
            h_ ^= (v >> (8 * i)) & 0xffu;
            h_ *= 0x100000001b3ull;
        }
    }
    void bytes(std::string_view s) {
        u64(s.size());
        for (unsigned char c : s) {
            h_ ^= c;
            h_ *= 0x100000001b3ull;
        }
    }
    std::uint64_t value() const {
        std::uint64_t x = h_;
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        return x;
    }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

namespace state_hash_detail {

struct AnyField {
    template <class T>
    operator T() const;
};

template <class T, std::size_t... I>
constexpr bool brace_n(std::index_sequence<I...>) {
    return requires { T{(static_cast<void>(I), AnyField{})...}; };
}

inline constexpr std::size_t kMaxFields = 48;

template <class T, std::size_t N = 0>
constexpr std::size_t field_count() {
    if constexpr (N > kMaxFields) {
        return N;
    } else if constexpr (brace_n<T>(std::make_index_sequence<N + 1>{})) {
        return field_count<T, N + 1>();
    } else {
        return N;
    }
}

template <class T>
concept Reflectable = std::is_aggregate_v<T> && !std::is_array_v<T> && std::is_class_v<T> &&
                      (field_count<T>() <= kMaxFields);

template <class T>
struct is_unordered : std::false_type {};
template <class K, class V, class H, class E, class A>
struct is_unordered<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class K, class H, class E, class A>
struct is_unordered<std::unordered_set<K, H, E, A>> : std::true_type {};

template <class T>
concept Range = requires(const T& t) {
    t.begin();
    t.end();
    t.size();
};

}  // namespace state_hash_detail

template <class T>
void hash_value(StateHasher& h, const T& v);

namespace state_hash_detail {

template <class T>
void hash_fields(StateHasher& h, const T& v);

}  // namespace state_hash_detail

// Overloads for the shapes that are not aggregates.
inline void hash_value(StateHasher& h, const std::string& v) { h.bytes(v); }
template <class T>
void hash_value(StateHasher& h, const std::optional<T>& v) {
    h.u64(v.has_value());
    if (v) hash_value(h, *v);
}
template <class... T>
void hash_value(StateHasher& h, const std::variant<T...>& v) {
    h.u64(v.index());
    std::visit([&](const auto& x) { hash_value(h, x); }, v);
}
template <class A, class B>
void hash_value(StateHasher& h, const std::pair<A, B>& v) {
    hash_value(h, v.first);
    hash_value(h, v.second);
}
template <class... T>
void hash_value(StateHasher& h, const std::tuple<T...>& v) {
    std::apply([&](const auto&... x) { (hash_value(h, x), ...); }, v);
}
template <class T>
void hash_value(StateHasher& h, const std::shared_ptr<T>& p) {
    h.u64(p != nullptr);
    if (p) hash_value(h, *p);
}
template <class T, class D>
void hash_value(StateHasher& h, const std::unique_ptr<T, D>& p) {
    h.u64(p != nullptr);
    if (p) hash_value(h, *p);
}
template <class R, class... A>
void hash_value(StateHasher& h, const std::function<R(A...)>& f) {
    // Behaviour, not state: only whether one is set.
    h.u64(static_cast<bool>(f));
}
template <glm::length_t L, class T, glm::qualifier Q>
void hash_value(StateHasher& h, const glm::vec<L, T, Q>& v) {
    for (glm::length_t i = 0; i < L; ++i) hash_value(h, v[i]);
}
template <class T, glm::qualifier Q>
void hash_value(StateHasher& h, const glm::qua<T, Q>& q) {
    for (glm::length_t i = 0; i < 4; ++i) hash_value(h, q[i]);
}
template <glm::length_t C, glm::length_t R, class T, glm::qualifier Q>
void hash_value(StateHasher& h, const glm::mat<C, R, T, Q>& m) {
    for (glm::length_t i = 0; i < C; ++i) hash_value(h, m[i]);
}

template <class Q>
void hash_value(StateHasher& h, const Q& v) {
    using namespace state_hash_detail;
    using T = std::remove_cv_t<Q>;  // map keys come as const
    if constexpr (std::is_same_v<T, bool>) {
        h.u64(v ? 1 : 0);
    } else if constexpr (std::is_floating_point_v<T>) {
        if constexpr (sizeof(T) == 4) {
            h.u64(std::bit_cast<std::uint32_t>(v));
        } else {
            h.u64(std::bit_cast<std::uint64_t>(static_cast<double>(v)));
        }
    } else if constexpr (std::is_integral_v<T>) {
        h.u64(static_cast<std::uint64_t>(v));
    } else if constexpr (std::is_enum_v<T>) {
        h.u64(static_cast<std::uint64_t>(v));
    } else if constexpr (requires { v.number(); v.is_named(); }) {
        // A data-file enum: its number says it all.
        h.u64(static_cast<std::uint64_t>(v.number()));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        h.bytes(std::string_view(v));
    } else if constexpr (is_unordered<T>::value) {
        // The order of an unordered container is not state: sum the
        // entries' own hashes.
        std::uint64_t sum = 0;
        for (const auto& x : v) {
            StateHasher one;
            hash_value(one, x);
            sum += one.value();
        }
        h.u64(v.size());
        h.u64(sum);
    } else if constexpr (Range<T>) {
        h.u64(v.size());
        for (const auto& x : v) hash_value(h, x);
    } else if constexpr (Reflectable<T>) {
        hash_fields(h, v);
    } else {
        static_assert(Reflectable<T>, "give this type a hash_value overload");
    }
}

namespace state_hash_detail {

// Structured bindings need the count written out; these cover 0 to 48.
#define GS_HASH_BIND(N, ...)                  \
    if constexpr (n == N) {                   \
        auto& [__VA_ARGS__] = v;              \
        for_each_field(h, __VA_ARGS__);       \
        return;                               \
    }

template <class... F>
void for_each_field(StateHasher& h, const F&... f) {
    (hash_value(h, f), ...);
}

template <class T>
void hash_fields(StateHasher& h, const T& v) {
    constexpr std::size_t n = field_count<T>();
    if constexpr (n == 0) {
        return;
    } else {
        GS_HASH_BIND(1, a0)
        GS_HASH_BIND(2, a0, a1)
        GS_HASH_BIND(3, a0, a1, a2)
        GS_HASH_BIND(4, a0, a1, a2, a3)
        GS_HASH_BIND(5, a0, a1, a2, a3, a4)
        GS_HASH_BIND(6, a0, a1, a2, a3, a4, a5)
        GS_HASH_BIND(7, a0, a1, a2, a3, a4, a5, a6)
        GS_HASH_BIND(8, a0, a1, a2, a3, a4, a5, a6, a7)
        GS_HASH_BIND(9, a0, a1, a2, a3, a4, a5, a6, a7, a8)
        GS_HASH_BIND(10, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9)
        GS_HASH_BIND(11, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0)
        GS_HASH_BIND(12, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1)
        GS_HASH_BIND(13, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2)
        GS_HASH_BIND(14, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3)
        GS_HASH_BIND(15, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4)
        GS_HASH_BIND(16, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5)
        GS_HASH_BIND(17, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6)
        GS_HASH_BIND(18, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7)
        GS_HASH_BIND(19, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8)
        GS_HASH_BIND(20, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9)
        GS_HASH_BIND(21, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0)
        GS_HASH_BIND(22, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1)
        GS_HASH_BIND(23, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2)
        GS_HASH_BIND(24, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3)
        GS_HASH_BIND(25, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4)
        GS_HASH_BIND(26, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5)
        GS_HASH_BIND(27, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6)
        GS_HASH_BIND(28, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7)
        GS_HASH_BIND(29, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8)
        GS_HASH_BIND(30, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9)
        GS_HASH_BIND(31, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0)
        GS_HASH_BIND(32, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1)
        GS_HASH_BIND(33, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2)
        GS_HASH_BIND(34, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3)
        GS_HASH_BIND(35, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3, d4)
        GS_HASH_BIND(36, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3, d4, d5)
        GS_HASH_BIND(37, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3, d4, d5, d6)
        GS_HASH_BIND(38, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3, d4, d5, d6, d7)
        GS_HASH_BIND(39, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3, d4, d5, d6, d7, d8)
        GS_HASH_BIND(40, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3, d4, d5, d6, d7, d8, d9)
        GS_HASH_BIND(41, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3, d4, d5, d6, d7, d8, d9, e0)
        GS_HASH_BIND(42, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3, d4, d5, d6, d7, d8, d9, e0,
                     e1)
        GS_HASH_BIND(43, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3, d4, d5, d6, d7, d8, d9, e0,
                     e1, e2)
        GS_HASH_BIND(44, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3, d4, d5, d6, d7, d8, d9, e0,
                     e1, e2, e3)
        GS_HASH_BIND(45, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3, d4, d5, d6, d7, d8, d9, e0,
                     e1, e2, e3, e4)
        GS_HASH_BIND(46, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3, d4, d5, d6, d7, d8, d9, e0,
                     e1, e2, e3, e4, e5)
        GS_HASH_BIND(47, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3, d4, d5, d6, d7, d8, d9, e0,
                     e1, e2, e3, e4, e5, e6)
        GS_HASH_BIND(48, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, b0, b1, b2, b3, b4, b5, b6, b7, b8, b9,
                     c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, d0, d1, d2, d3, d4, d5, d6, d7, d8, d9, e0,
                     e1, e2, e3, e4, e5, e6, e7)
    }
}

#undef GS_HASH_BIND

}  // namespace state_hash_detail

}  // namespace gs_sim
