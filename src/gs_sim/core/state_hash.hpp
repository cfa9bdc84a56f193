/*
 * Folds a value of almost any shape into one 64-bit running state. A call to hash_value picks an
 * overload by shape or else the generic template, whose compile-time branches lead down to words
 * and strings; hash_fields takes an aggregate apart and sends each field back through hash_value,
 * so nesting is handled by recursion. The data ends up in u64() or bytes(), in call order, and
 * value() reads the result. Two hashes are comparable only if both sides fed the same shapes in
 * the same order, so moving a struct's fields or changing their types can change its hash.
 */
#pragma once
// A running hash of simulation state, fed field by field. Plain records need
// no code of their own: an aggregate is taken apart into its fields (up to
// 96), so a field added to a component is hashed without anyone remembering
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

// Holds nothing but the running state, so a copy branches off as an independent hash of what was
// fed so far. Order counts, since each step works on the state the last one left. Type and field
// names are not fed; keeping the feed unambiguous, by sizes and presence flags, is the work of
// bytes() and the hash_value overloads.
class StateHasher {
public:
    // Takes the low byte first by shifting, so the result does not depend on the machine's byte
    // order. For v = 0x0102 the bytes go in as 02, 01 and then six zeros. A word takes eight steps
    // whatever its value, so numbers need no length in front.
    void u64(std::uint64_t v) {
        // FNV-1a over the eight bytes, then a final mix when read.
        for (int i = 0; i < 8; ++i) {
            // The xor has to come before the multiply: that order is what makes this the 1a
            // variant, and swapping the two lines would give other hashes. A zero byte leaves the
            // xor without effect, but its multiply still runs.
            h_ ^= (v >> (8 * i)) & 0xffu;
            // The product wraps modulo 2^64, which unsigned arithmetic defines. The multiplier is
            // odd, so the step is reversible: two different states fed the same byte stay
            // different.
            h_ *= 0x100000001b3ull;
        }
    }
    // Feeds text as raw bytes, one step per character where u64() would take eight.
    void bytes(std::string_view s) {
        // The length goes first so that neighbouring strings cannot run together: "ab" then "c"
        // feeds 2, a, b, 1, c, while "a" then "bc" feeds 1, a, 2, b, c. Without it both would feed
        // a, b, c.
        u64(s.size());
        // The unsigned type matters: where char is signed, a byte such as 0xE9 would widen to
        // 0xFFFFFFFFFFFFFFE9, and the xor would flip the upper bits of the state too, so the hash
        // would differ between platforms.
        for (unsigned char c : s) {
            h_ ^= c;
            h_ *= 0x100000001b3ull;
        }
    }
    // Works on a copy and leaves h_ alone, so a hash can be read midway and fed further: u64(1),
    // value(), u64(2) ends in the same state as the two feeds without the read.
    std::uint64_t value() const {
        std::uint64_t x = h_;
        // The multiply in the feeding steps carries changes only upwards, so the lowest bit of h_
        // depends on nothing but the lowest bits of the bytes. This shift folds the top 31 bits
        // into the bottom, the odd multiply spreads them up again, and the second shift folds once
        // more. Each step is reversible, so the mix adds no collisions of its own.
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        return x;
    }

private:
    // The usual 64-bit FNV offset basis. The start must not be zero: from a state of 0, a zero
    // byte gives 0 xor 0 times the multiplier, which is 0 again, so leading zeros would leave no
    // trace. Another start gives other hashes.
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

namespace state_hash_detail {

// Serves as an initializer for a field of unknown type: it converts to whatever type the field
// asks for. It is used only inside a requires expression, which checks types and runs nothing.
struct AnyField {
    // Needs no body, because the conversion is never evaluated; code that really ran it would fail
    // to link.
    template <class T>
    operator T() const;
};

// Asks whether T can be brace-initialized with as many values as the sequence has indices. An
// aggregate accepts fewer initializers than it has fields but refuses more, so for a struct of two
// doubles the answer is yes for one and two and no for three.
template <class T, std::size_t... I>
constexpr bool brace_n(std::index_sequence<I...>) {
    // The comma expression turns each index into one AnyField; the index itself is thrown away and
    // only the length of the pack counts. Because the expression depends on T, a form that does
    // not compile makes the requires false and does not stop the build.
    return requires { T{(static_cast<void>(I), AnyField{})...}; };
}

// Has to match the highest count written out in hash_fields. Raised alone, it would let a larger
// struct pass Reflectable and then match none of the bindings there, so its fields would go
// unhashed without an error.
inline constexpr std::size_t kMaxFields = 96;

// Counts up by recursion, trying one initializer more each time. For two doubles, N = 0 tries one
// and goes on, N = 1 tries two and goes on, and N = 2 tries three, fails and returns 2. The search
// ends at the first failure, so a field is counted only if those before it accepted an AnyField.
template <class T, std::size_t N = 0>
constexpr std::size_t field_count() {
    // Bounds the recursion for large types. A struct with 97 fields or more gets 97 here, which is
    // over the limit and makes Reflectable false; one with exactly 96 fails the next trial and
    // gets 96 from the last branch.
    if constexpr (N > kMaxFields) {
        return N;
    } else if constexpr (brace_n<T>(std::make_index_sequence<N + 1>{})) {
        // The next instantiation is named only in this branch, which is discarded once a trial
        // fails. A plain if would instantiate it regardless and recurse up to the limit for every
        // type.
        return field_count<T, N + 1>();
    } else {
        return N;
    }
}

// The parts are checked from left to right and the check stops at the first false one, so
// field_count is tried only on aggregate classes. Unions fail is_class_v, and a class with private
// data members or declared constructors is not an aggregate. An empty struct passes with a count
// of 0.
template <class T>
concept Reflectable = std::is_aggregate_v<T> && !std::is_array_v<T> && std::is_class_v<T> &&
                      (field_count<T>() <= kMaxFields);

// False unless one of the two specializations below matches. Another hash container with begin,
// end and size is not recognized by itself: without a specialization here, the Range branch of
// hash_value would hash it in iteration order.
template <class T>
struct is_unordered : std::false_type {};
// The hasher, equality and allocator types are left open, so maps with custom ones match too.
template <class K, class V, class H, class E, class A>
struct is_unordered<std::unordered_map<K, V, H, E, A>> : std::true_type {};
template <class K, class H, class E, class A>
struct is_unordered<std::unordered_set<K, H, E, A>> : std::true_type {};

// Asks for member functions, so a plain C array is not a range. The unordered containers,
// std::string_view and std::array do satisfy it, which is why the order of the branches in the
// generic hash_value matters.
template <class T>
concept Range = requires(const T& t) {
    t.begin();
    t.end();
    t.size();
};

}  // namespace state_hash_detail

// Declared ahead of the overloads, which call hash_value on their contents. Overloads further down
// are found as well: the StateHasher argument brings gs_sim into argument-dependent lookup when a
// template is instantiated, and the namespace of the value's own type is searched in the same way.
template <class T>
void hash_value(StateHasher& h, const T& v);

namespace state_hash_detail {

// The generic hash_value calls this by plain name ahead of its definition. Argument-dependent
// lookup on a StateHasher searches gs_sim but not this inner namespace, so without the declaration
// the call would not be found.
template <class T>
void hash_fields(StateHasher& h, const T& v);

}  // namespace state_hash_detail

// Overloads for the shapes that are not aggregates.
inline void hash_value(StateHasher& h, const std::string& v) { h.bytes(v); }
// The flag keeps an empty optional from vanishing. Two optionals holding nothing and 5 feed 0, 1,
// 5; holding 5 and nothing they feed 1, 5, 0. Without flags both would feed just 5. Being more
// specialized than the generic template, this one is preferred for optionals, and the same goes
// for the templates below.
template <class T>
void hash_value(StateHasher& h, const std::optional<T>& v) {
    h.u64(v.has_value());
    if (v) hash_value(h, *v);
}
// The index separates alternatives that feed alike: an int 1 and an unsigned 1 both feed the word
// 1, but with their indices they feed 0, 1 and 1, 1. Inserting an alternative ahead of others
// shifts their indices and so their hashes. The variant must hold a value, since std::visit throws
// on one left valueless by an exception.
template <class... T>
void hash_value(StateHasher& h, const std::variant<T...>& v) {
    h.u64(v.index());
    std::visit([&](const auto& x) { hash_value(h, x); }, v);
}
// No size goes in: the type fixes two parts, so nothing can be mistaken for the end of the pair.
// The entries of std::map and std::unordered_map come through here, key first.
template <class A, class B>
void hash_value(StateHasher& h, const std::pair<A, B>& v) {
    hash_value(h, v.first);
    hash_value(h, v.second);
}
// The fold over the comma operator runs strictly from left to right and so fixes the order of the
// elements; calls written as function arguments would leave that order to the compiler. An empty
// tuple feeds nothing.
template <class... T>
void hash_value(StateHasher& h, const std::tuple<T...>& v) {
    std::apply([&](const auto&... x) { (hash_value(h, x), ...); }, v);
}
// Hashes what the pointer leads to and not the address, which can differ from run to run. An
// object held by two pointers is hashed in full at each, so a shared object and two equal copies
// look the same. Pointers that form a ring would recurse without end. The static type T decides
// what is fed: fields added by a derived class do not count unless an overload for T feeds them.
template <class T>
void hash_value(StateHasher& h, const std::shared_ptr<T>& p) {
    h.u64(p != nullptr);
    if (p) hash_value(h, *p);
}
// Feeds the same words as a shared_ptr or an optional with the same content, so swapping one
// holder for another keeps the hash. The deleter is not fed.
template <class T, class D>
void hash_value(StateHasher& h, const std::unique_ptr<T, D>& p) {
    h.u64(p != nullptr);
    if (p) hash_value(h, *p);
}
// Replacing one callback by another therefore leaves the hash unchanged, and so does a change in
// the values it captured. Where those values are state, they have to be hashed through some other
// field.
template <class R, class... A>
void hash_value(StateHasher& h, const std::function<R(A...)>& f) {
    // Behaviour, not state: only whether one is set.
    h.u64(static_cast<bool>(f));
}
// GLM vectors declare constructors and so are not aggregates; without this overload the generic
// template would refuse them. The components go in one by one, x first. The length belongs to the
// type and is not fed.
template <glm::length_t L, class T, glm::qualifier Q>
void hash_value(StateHasher& h, const glm::vec<L, T, Q>& v) {
    for (glm::length_t i = 0; i < L; ++i) hash_value(h, v[i]);
}
// Follows the order of operator[], which a GLM build option can change, so runs to be compared
// need the same GLM setup. q and -q describe the same rotation but feed different bits, so they do
// not count as equal.
template <class T, glm::qualifier Q>
void hash_value(StateHasher& h, const glm::qua<T, Q>& q) {
    for (glm::length_t i = 0; i < 4; ++i) hash_value(h, q[i]);
}
// m[i] is a column, which goes to the vector overload: a matrix of four columns and four rows
// feeds its 16 components column after column.
template <glm::length_t C, glm::length_t R, class T, glm::qualifier Q>
void hash_value(StateHasher& h, const glm::mat<C, R, T, Q>& m) {
    for (glm::length_t i = 0; i < C; ++i) hash_value(h, m[i]);
}

// Takes whatever has no closer overload and uses the first branch that fits, so the order of the
// tests is part of the logic: strings and unordered containers come before Range, and Range before
// Reflectable. Only the branch taken is instantiated, so the others need not compile for T. A
// type's own non-template overload taking exactly that type wins over this one.
template <class Q>
void hash_value(StateHasher& h, const Q& v) {
    using namespace state_hash_detail;
    using T = std::remove_cv_t<Q>;  // map keys come as const
    if constexpr (std::is_same_v<T, bool>) {
        h.u64(v ? 1 : 0);
    } else if constexpr (std::is_floating_point_v<T>) {
        // Equal numbers with different bits feed differently: 0.0 and -0.0 compare equal, but
        // their sign bits differ. A float is not widened first, so 1.0f feeds 0x3F800000 while 1.0
        // feeds 0x3FF0000000000000, and turning a float field into a double changes what is
        // hashed.
        if constexpr (sizeof(T) == 4) {
            h.u64(std::bit_cast<std::uint32_t>(v));
        } else {
            // The cast does nothing to a double. A long double is rounded to one, so differences
            // finer than double precision are not seen.
            h.u64(std::bit_cast<std::uint64_t>(static_cast<double>(v)));
        }
    } else if constexpr (std::is_integral_v<T>) {
        // Signed values are sign-extended: -1 feeds 0xFFFFFFFFFFFFFFFF from a 32-bit and a 64-bit
        // field alike, so widening a signed field keeps its hash. An unsigned 32-bit 0xFFFFFFFF
        // feeds 0x00000000FFFFFFFF, so a change of signedness can alter it.
        h.u64(static_cast<std::uint64_t>(v));
    } else if constexpr (std::is_enum_v<T>) {
        // Enumerators count by value. Inserting one in the middle of an enum without explicit
        // values renumbers those after it and so changes their hashes.
        h.u64(static_cast<std::uint64_t>(v));
    } else if constexpr (requires { v.number(); v.is_named(); }) {
        // A data-file enum: its number says it all.
        h.u64(static_cast<std::uint64_t>(v.number()));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        // Reached by string_view and by const char*, which must be non-null and zero-terminated,
        // as string_view measures it by its terminator. The same text feeds the same bytes here as
        // through the std::string overload. Tested ahead of Range because a string_view has begin,
        // end and size too and would there take eight steps for each character.
        h.bytes(std::string_view(v));
    } else if constexpr (is_unordered<T>::value) {
        // The order of an unordered container is not state: sum the
        // entries' own hashes.
        std::uint64_t sum = 0;
        for (const auto& x : v) {
            // A fresh hasher per entry makes the entry's hash depend on the entry alone and not on
            // where the walk meets it. Feeding the entries straight into h would tie the result to
            // the bucket order, which can differ between containers with equal content.
            StateHasher one;
            hash_value(one, x);
            // Addition gives the same total in any order and wraps modulo 2^64. An xor would
            // ignore the order as well, but two entries with equal hashes would cancel out and
            // leave no trace, while in a sum they still count.
            sum += one.value();
        }
        // Size and sum make two words however many entries there are, so an empty container feeds
        // 0 and 0 and is not skipped.
        h.u64(v.size());
        h.u64(sum);
    } else if constexpr (Range<T>) {
        // The size marks where a range ends. Vectors {1, 2} and {3} feed 2, 1, 2, 1, 3, while {1}
        // and {2, 3} feed 1, 1, 2, 2, 3; without sizes both pairs would feed 1, 2, 3. std::map and
        // std::set are walked in key order, so the order of insertion does not show. A struct with
        // begin, end and size of its own also lands here, and what it holds outside that range is
        // not hashed.
        h.u64(v.size());
        for (const auto& x : v) hash_value(h, x);
    } else if constexpr (Reflectable<T>) {
        // Left for aggregates that no branch above has caught. The fields come back to hash_value
        // one at a time, so a struct inside a struct is taken apart in its turn.
        hash_fields(h, v);
    } else {
        // The condition is false whenever this branch is instantiated, so reaching it stops the
        // build. It is written in terms of T so that types taking another branch do not trip it.
        // Raw pointers other than character strings end here, which keeps addresses out of the
        // hash.
        static_assert(Reflectable<T>, "give this type a hash_value overload");
    }
}

namespace state_hash_detail {

// Structured bindings need the count written out; these cover 0 to 96.
#define GS_HASH_BIND(N, ...)                  \
    if constexpr (n == N) {                   \
        auto& [__VA_ARGS__] = v;              \
        for_each_field(h, __VA_ARGS__);       \
        return;                               \
    }

// Stands before hash_fields because the expanded bindings call it by plain name, and lookup
// through the StateHasher argument does not reach this inner namespace. The comma fold runs in
// argument order, and each call picks its overload from that field's own type.
template <class... F>
void for_each_field(StateHasher& h, const F&... f) {
    (hash_value(h, f), ...);
}

// Binds the fields of v by reference, without copying, and feeds them in declaration order.
// Neither their names nor their count go in, so a struct of two doubles and a std::pair of the
// same doubles feed the same words.
template <class T>
void hash_fields(StateHasher& h, const T& v) {
    // Needed at compile time, since the tests below choose the binding by it. It has to equal the
    // number of fields exactly: a structured binding with too many or too few names does not
    // compile, so a wrong count other than 0 stops the build and does not drop a field.
    constexpr std::size_t n = field_count<T>();
    // A structured binding needs at least one name, so an empty struct is handled apart. It feeds
    // nothing; as an alternative of a variant it still counts through the index.
    if constexpr (n == 0) {
        return;
    } else {
        // Each use tests one count, and the one that matches hashes the fields and returns. With n
        // = 2 only the second body is instantiated, with f0 and f1 naming the two fields. The
        // others are discarded because n depends on T; compiled, their bindings would have the
        // wrong number of names. The counts have to run without a gap up to kMaxFields: for a
        // count with no entry, control would reach the end of the function with nothing fed and no
        // error.
        GS_HASH_BIND(1, f0)
        GS_HASH_BIND(2, f0, f1)
        GS_HASH_BIND(3, f0, f1, f2)
        GS_HASH_BIND(4, f0, f1, f2, f3)
        GS_HASH_BIND(5, f0, f1, f2, f3, f4)
        GS_HASH_BIND(6, f0, f1, f2, f3, f4, f5)
        GS_HASH_BIND(7, f0, f1, f2, f3, f4, f5, f6)
        GS_HASH_BIND(8, f0, f1, f2, f3, f4, f5, f6, f7)
        GS_HASH_BIND(9, f0, f1, f2, f3, f4, f5, f6, f7, f8)
        GS_HASH_BIND(10, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9)
        GS_HASH_BIND(11, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10)
        GS_HASH_BIND(12, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11)
        GS_HASH_BIND(13, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12)
        GS_HASH_BIND(14, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13)
        GS_HASH_BIND(15, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14)
        GS_HASH_BIND(16, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15)
        GS_HASH_BIND(17, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16)
        GS_HASH_BIND(18, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17)
        GS_HASH_BIND(19, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18)
        GS_HASH_BIND(20, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19)
        GS_HASH_BIND(21, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20)
        GS_HASH_BIND(22, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21)
        GS_HASH_BIND(23, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22)
        GS_HASH_BIND(24, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23)
        GS_HASH_BIND(25, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24)
        GS_HASH_BIND(26, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25)
        GS_HASH_BIND(27, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26)
        GS_HASH_BIND(28, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27)
        GS_HASH_BIND(29, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28)
        GS_HASH_BIND(30, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29)
        GS_HASH_BIND(31, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30)
        GS_HASH_BIND(32, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31)
        GS_HASH_BIND(33, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31, f32)
        GS_HASH_BIND(34, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33)
        GS_HASH_BIND(35, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34)
        GS_HASH_BIND(36, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35)
        GS_HASH_BIND(37, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36)
        GS_HASH_BIND(38, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37)
        GS_HASH_BIND(39, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38)
        GS_HASH_BIND(40, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39)
        GS_HASH_BIND(41, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40)
        GS_HASH_BIND(42, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41)
        GS_HASH_BIND(43, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42)
        GS_HASH_BIND(44, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43)
        GS_HASH_BIND(45, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44)
        GS_HASH_BIND(46, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45)
        GS_HASH_BIND(47, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46)
        GS_HASH_BIND(48, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46, f47)
        GS_HASH_BIND(49, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48)
        GS_HASH_BIND(50, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49)
        GS_HASH_BIND(51, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50)
        GS_HASH_BIND(52, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51)
        GS_HASH_BIND(53, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52)
        GS_HASH_BIND(54, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53)
        GS_HASH_BIND(55, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54)
        GS_HASH_BIND(56, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55)
        GS_HASH_BIND(57, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56)
        GS_HASH_BIND(58, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57)
        GS_HASH_BIND(59, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58)
        GS_HASH_BIND(60, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59)
        GS_HASH_BIND(61, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60)
        GS_HASH_BIND(62, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61)
        GS_HASH_BIND(63, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61, f62)
        GS_HASH_BIND(64, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63)
        GS_HASH_BIND(65, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64)
        GS_HASH_BIND(66, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65)
        GS_HASH_BIND(67, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66)
        GS_HASH_BIND(68, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67)
        GS_HASH_BIND(69, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68)
        GS_HASH_BIND(70, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69)
        GS_HASH_BIND(71, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70)
        GS_HASH_BIND(72, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71)
        GS_HASH_BIND(73, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72)
        GS_HASH_BIND(74, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73)
        GS_HASH_BIND(75, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74)
        GS_HASH_BIND(76, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75)
        GS_HASH_BIND(77, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76)
        GS_HASH_BIND(78, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76, f77)
        GS_HASH_BIND(79, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78)
        GS_HASH_BIND(80, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79)
        GS_HASH_BIND(81, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80)
        GS_HASH_BIND(82, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81)
        GS_HASH_BIND(83, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81, f82)
        GS_HASH_BIND(84, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81, f82, f83)
        GS_HASH_BIND(85, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81, f82, f83, f84)
        GS_HASH_BIND(86, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81, f82, f83, f84, f85)
        GS_HASH_BIND(87, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81, f82, f83, f84, f85, f86)
        GS_HASH_BIND(88, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81, f82, f83, f84, f85, f86, f87)
        GS_HASH_BIND(89, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81, f82, f83, f84, f85, f86, f87, f88)
        GS_HASH_BIND(90, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81, f82, f83, f84, f85, f86, f87, f88, f89)
        GS_HASH_BIND(91, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81, f82, f83, f84, f85, f86, f87, f88, f89, f90)
        GS_HASH_BIND(92, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81, f82, f83, f84, f85, f86, f87, f88, f89, f90, f91)
        GS_HASH_BIND(93, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81, f82, f83, f84, f85, f86, f87, f88, f89, f90, f91, f92)
        GS_HASH_BIND(94, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81, f82, f83, f84, f85, f86, f87, f88, f89, f90, f91,
                     f92, f93)
        GS_HASH_BIND(95, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81, f82, f83, f84, f85, f86, f87, f88, f89, f90, f91,
                     f92, f93, f94)
        GS_HASH_BIND(96, f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16,
                     f17, f18, f19, f20, f21, f22, f23, f24, f25, f26, f27, f28, f29, f30, f31,
                     f32, f33, f34, f35, f36, f37, f38, f39, f40, f41, f42, f43, f44, f45, f46,
                     f47, f48, f49, f50, f51, f52, f53, f54, f55, f56, f57, f58, f59, f60, f61,
                     f62, f63, f64, f65, f66, f67, f68, f69, f70, f71, f72, f73, f74, f75, f76,
                     f77, f78, f79, f80, f81, f82, f83, f84, f85, f86, f87, f88, f89, f90, f91,
                     f92, f93, f94, f95)
    }
}

#undef GS_HASH_BIND

}  // namespace state_hash_detail

}  // namespace gs_sim
