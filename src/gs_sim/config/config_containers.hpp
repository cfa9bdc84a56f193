#pragma once
// Record fields that hold a pair, a tuple or a map keyed by text. Kept out of
// config_record.hpp, which every configuration row includes, because only a
// few records need them; include this header before declaring such a record.
//
// - std::pair<A, B> and std::tuple<T...>: a JSON array of exactly that many
//   elements, element i read as the i-th member. Fewer elements fail with
//   "invalid length 1, expected a tuple of size 2", more with "trailing
//   characters"; anything but an array fails with "invalid type: <found>,
//   expected a tuple of size 2".
// - config::Pair<A, B, E> and config::Tuple<E, T...>: the same, held as a
//   std::pair / std::tuple, with the failure for extra elements chosen by E
//   (ExtraElements::InvalidLength for the prepared data files). As field types
//   they also take the commas out of the X-macro lists: name them with `using`
//   first.
// - std::map<std::string, V, C> and std::unordered_map<std::string, V, H, Eq>:
//   a JSON object whose keys are the map's keys and whose values are read as
//   V; a key given twice keeps the later value. Anything but an object fails
//   with "invalid type: <found>, expected a map". Written with the keys in
//   byte order (also for unordered maps, so that the text does not depend on
//   hashing).
#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gs_sim/config/config_record.hpp"

namespace gs_sim::config {

template <ExtraElements E, class... T>
struct Tuple {};

template <class A, class B, ExtraElements E = ExtraElements::TrailingCharacters>
using Pair = Tuple<E, A, B>;

// "invalid type: ..., expected a tuple of size N" for the value at the reader.
std::unexpected<whorl::json::Error> tuple_type_error(Reader& r, std::size_t size);
// "invalid length i, expected a tuple of size N", at the array's closing bracket.
std::unexpected<whorl::json::Error> tuple_too_short(const Reader& r, std::size_t found,
                                                    std::size_t size);
// "invalid type: ..., expected a map" for the value at the reader.
std::unexpected<whorl::json::Error> map_type_error(Reader& r);

template <class... T>
struct TupleValue {
    using type = std::tuple<value_type_t<T>...>;
};
template <class A, class B>
struct TupleValue<A, B> {
    using type = std::pair<value_type_t<A>, value_type_t<B>>;
};

template <ExtraElements E, class... T>
struct Codec<Tuple<E, T...>> {
    using value_type = typename TupleValue<T...>::type;
    static constexpr std::size_t kSize = sizeof...(T);

    static Result<void> read(Reader& r, value_type& out) {
        auto kind = r.peek();
        if (!kind) return std::unexpected(std::move(kind).error());
        if (*kind != whorl::json::Kind::Array) return tuple_type_error(r, kSize);
        if (auto ok = r.begin_array(); !ok) return ok;
        if (auto ok = read_members(r, out, std::index_sequence_for<T...>{}); !ok) return ok;
        return end_fixed_array(r, kSize, E);
    }

    static void write(Writer& w, const value_type& v, FloatForm floats) {
        w.begin_array();
        write_members(w, v, floats, std::index_sequence_for<T...>{});
        w.end_array();
    }

    static void sample(value_type& out, const SampleAt& at) {
        sample_members(out, at, std::index_sequence_for<T...>{});
    }

private:
    template <std::size_t I>
    static Result<void> read_member(Reader& r, value_type& out) {
        auto more = r.next_element();
        if (!more) return std::unexpected(std::move(more).error());
        if (!*more) return tuple_too_short(r, I, kSize);
        using Member = std::tuple_element_t<I, std::tuple<T...>>;
        return Codec<Member>::read(r, std::get<I>(out));
    }

    template <std::size_t... I>
    static Result<void> read_members(Reader& r, value_type& out, std::index_sequence<I...>) {
        Result<void> ok;
        // In order, stopping at the first failure.
        static_cast<void>(((ok = read_member<I>(r, out)) && ...));
        return ok;
    }

    template <std::size_t... I>
    static void write_members(Writer& w, const value_type& v, FloatForm floats,
                              std::index_sequence<I...>) {
        (Codec<std::tuple_element_t<I, std::tuple<T...>>>::write(w, std::get<I>(v), floats), ...);
    }

    template <std::size_t... I>
    static void sample_members(value_type& out, const SampleAt& at, std::index_sequence<I...>) {
        (Codec<std::tuple_element_t<I, std::tuple<T...>>>::sample(std::get<I>(out),
                                                                  sample_child(at, I)),
         ...);
    }
};

template <class A, class B>
struct Codec<std::pair<A, B>> : Codec<Tuple<ExtraElements::TrailingCharacters, A, B>> {};

template <class... T>
struct Codec<std::tuple<T...>> : Codec<Tuple<ExtraElements::TrailingCharacters, T...>> {};

// The shared reading and writing of the maps keyed by text.
template <class V>
struct TextMapCodec {
    template <class Map>
    static Result<void> read(Reader& r, Map& out) {
        auto kind = r.peek();
        if (!kind) return std::unexpected(std::move(kind).error());
        if (*kind != whorl::json::Kind::Object) return map_type_error(r);
        if (auto ok = r.begin_object(); !ok) return ok;
        for (;;) {
            auto key = r.next_key();
            if (!key) return std::unexpected(std::move(key).error());
            if (!key->has_value()) return {};
            // The key's text lives only until the value is read.
            std::string name(**key);
            typename Map::mapped_type value{};
            if (auto ok = Codec<V>::read(r, value); !ok) return ok;
            out.insert_or_assign(std::move(name), std::move(value));
        }
    }

    template <class Map>
    static void write(Writer& w, const Map& v, FloatForm floats) {
        std::vector<const typename Map::value_type*> members;
        members.reserve(v.size());
        for (const auto& member : v) members.push_back(&member);
        std::sort(members.begin(), members.end(),
                  [](const auto* a, const auto* b) { return a->first < b->first; });
        w.begin_object();
        for (const auto* member : members) {
            w.key(member->first);
            Codec<V>::write(w, member->second, floats);
        }
        w.end_object();
    }

    // Keys "1", "2", ...: the maps of the data are keyed by numbers in text.
    template <class Map>
    static void sample(Map& out, const SampleAt& at) {
        out.clear();
        if (at.depth > kMaxSampleDepth) return;
        for (std::size_t i = 0; i < at.length; ++i) {
            typename Map::mapped_type value{};
            Codec<V>::sample(value, sample_child(at, i));
            out.insert_or_assign(std::to_string(i + 1), std::move(value));
        }
    }
};

template <class V, class C>
struct Codec<std::map<std::string, V, C>> {
    using value_type = std::map<std::string, value_type_t<V>, C>;
    static Result<void> read(Reader& r, value_type& out) { return TextMapCodec<V>::read(r, out); }
    static void write(Writer& w, const value_type& v, FloatForm floats) {
        TextMapCodec<V>::write(w, v, floats);
    }
    static void sample(value_type& out, const SampleAt& at) { TextMapCodec<V>::sample(out, at); }
};

template <class V, class H, class Eq>
struct Codec<std::unordered_map<std::string, V, H, Eq>> {
    using value_type = std::unordered_map<std::string, value_type_t<V>, H, Eq>;
    static Result<void> read(Reader& r, value_type& out) { return TextMapCodec<V>::read(r, out); }
    static void write(Writer& w, const value_type& v, FloatForm floats) {
        TextMapCodec<V>::write(w, v, floats);
    }
    static void sample(value_type& out, const SampleAt& at) { TextMapCodec<V>::sample(out, at); }
};

}  // namespace gs_sim::config
