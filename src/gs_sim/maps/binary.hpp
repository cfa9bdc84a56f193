#pragma once
// Little-endian byte reading and writing for the maps' binary files, and the
// whole-file read of a prepared file under the data root.
//
// The reader never reads past its end: every read answers nothing instead, and
// `has` lets a parser check a count against the bytes present (in 64 bits, so
// no count can overflow the test) before it reserves anything.
#include <bit>
#include <cstdint>
#include <cstring>
#include <glm/vec3.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "gs_sim/readers/blueprint.hpp"
#include "whorl/error.hpp"

namespace gs_sim {

static_assert(std::endian::native == std::endian::little, "the map files are little-endian");

class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t left() const { return bytes_.size() - pos_; }
    std::uint64_t pos() const { return pos_; }
    bool has(std::uint64_t n) const { return n <= left(); }
    std::optional<std::string_view> take(std::uint64_t n) {
        if (!has(n)) return std::nullopt;
        auto out = bytes_.substr(pos_, n);
        pos_ += n;
        return out;
    }
    template <class T>
    std::optional<T> pod() {
        if (!has(sizeof(T))) return std::nullopt;
        T v;
        std::memcpy(&v, bytes_.data() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }
    std::optional<std::uint32_t> u32() { return pod<std::uint32_t>(); }
    std::optional<float> f32() { return pod<float>(); }
    std::optional<glm::vec3> vec3() {
        if (!has(12)) return std::nullopt;
        glm::vec3 v{*f32(), 0, 0};
        v.y = *f32();
        v.z = *f32();
        return v;
    }

private:
    std::string_view bytes_;
    std::uint64_t pos_ = 0;
};

struct ByteWriter {
    std::string data;
    void bytes(std::string_view b) { data.append(b); }
    template <class T>
    void pod(T v) {
        char buf[sizeof(T)];
        std::memcpy(buf, &v, sizeof(T));
        data.append(buf, sizeof(T));
    }
    void u32(std::uint32_t v) { pod(v); }
    void f32(float v) { pod(v); }
    void vec3(glm::vec3 v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
};

// The whole file at `relative` under the root. Not a regular file (missing, a
// folder, or a path that would leave the root): `missing_message`. A read
// failure: the system's error text.
whorl::Result<std::string> read_data_file(const AssetRoot& root, const std::string& relative,
                                          std::string_view missing_message);

// The whole map binary (collision cache, navigation file) at `relative`: any
// path that is not a regular file gives `missing_message`, as the offline
// tool that writes it is the remedy; a read failure gives the system's text
// alone. The caller names the file in its warning.
whorl::Result<std::string> read_map_binary(const AssetRoot& root, const std::string& relative,
                                           std::string_view missing_message);

// A map binary's failure under the file's name, for the one warning that
// reports it: as it is when its message names the file already (the
// missing-file messages), else under "_data/<relative>".
whorl::Error map_binary_error(const std::string& relative, whorl::Error error);

}  // namespace gs_sim
