/*
 * Turns glTF bytes, text or binary, into engine assets, and later turns a loaded scene into
 * entities. load_gltf parses with tinygltf, then a Loader builds materials, meshes, skins, clips
 * and scenes in that order, because meshes hold material handles and scenes hold meshes and skins.
 * Accessor data passes bounds checks and draws on one memory budget for the whole load.
 * spawn_scene_instances finds instances whose scene has arrived, spawns the node tree, and only
 * then binds skins and clip targets, which need the tree's entities. Clips and nodes meet through
 * ids made from the node names along a path.
 */
#include "whorl/gfx/gltf.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "whorl/gfx/default_plugins.hpp"
#include "whorl/gfx/tiny_gltf.hpp"
#include "whorl/json_reader.hpp"
#include "whorl/log.hpp"
#include "whorl/name.hpp"
#include "whorl/schedule.hpp"

namespace whorl::gfx {

namespace {

const Logger kLog{kGltfLogTarget};

Error fail(std::string m) { return Error(std::move(m)); }

// ---- file access through the asset server ----

bool fs_exists(const std::string&, void*) { return true; }
// Paths go on as the file writes them, and fs_read hands them to the load context. As fs_exists
// says yes to everything, a missing file shows up as a read error with the asset server's own
// message.
std::string fs_expand(const std::string& p, void*) { return p; }
// `user` is the LoadContext that load_gltf registers beside these callbacks; the cast relies on
// the two being set together. A failed read leaves its text in `err` for tinygltf to report.
bool fs_read(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    auto bytes = static_cast<LoadContext*>(user)->read_relative(path);
    if (!bytes) {
        *err = fmt::format("{:#}", bytes.error());
        return false;
    }
    *out = std::move(*bytes);
    return true;
}
// Nothing here saves a model; this fills the writing slot of FsCallbacks with a refusal.
bool fs_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    *err = "writing is not supported";
    return false;
}
// Keeps an embedded image's encoded bytes; it is decoded once its use is known.
bool keep_image(tinygltf::Image* img, const int, std::string*, std::string*, int, int,
                const unsigned char* bytes, int size, void*) {
    // Copied, because `bytes` belongs to tinygltf and need not outlive the call.
    img->image.assign(bytes, bytes + size);
    // Marks `image` as holding encoded file bytes and not pixels; texture() hands them to
    // decode_image.
    img->as_is = true;
    return true;
}

// ---- channels that tinygltf leaves out ----

// The JSON text of a .gltf file, or of a .glb's first chunk.
std::string_view json_text(std::span<const std::uint8_t> bytes, bool binary) {
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    if (!binary) return {text, bytes.size()};
    std::uint32_t length = 0;
    // A .glb opens with a 12-byte header, then the first chunk's 4-byte length and 4-byte type, so
    // the JSON begins at byte 20. Shorter input yields an empty text.
    if (bytes.size() < 20) return {};
    std::memcpy(&length, bytes.data() + 12, 4);
    // Written as a subtraction, which cannot go below zero after the check above, so a huge length
    // does not wrap: in a 120-byte file a length of 100 passes and 101 does not.
    if (length > bytes.size() - 20) return {};
    return {text + 20, length};
}

// How many channels each animation lists in the file's text. tinygltf keeps
// only the channels that name a node, so one that drives another property
// (through an animation pointer, which names none) never reaches the loader;
// the difference counts what was left out. Empty when the text does not read.
std::vector<std::size_t> listed_channels(std::string_view text) {
    std::vector<std::size_t> counts;
    json::Reader r{text};
    auto ok = json::read_members(r, [&](std::string_view key) -> json::Result<void> {
        if (key != "animations") return r.skip_value_unbounded();
        return json::read_elements(r, [&]() -> json::Result<void> {
            // The entry is opened before the animation's members are read, so one without channels
            // still counts as 0 and the positions keep matching tinygltf's list of animations.
            counts.push_back(0);
            return json::read_members(r, [&](std::string_view member) -> json::Result<void> {
                if (member != "channels") return r.skip_value_unbounded();
                return json::read_elements(r, [&]() {
                    ++counts.back();
                    return r.skip_value_unbounded();
                });
            });
        });
    });
    // Counts read so far are thrown away: a partial list could have the right length and still end
    // in a count that is too small.
    if (!ok) return {};
    return counts;
}

// ---- accessors ----

// Elements an accessor without a buffer view may declare: its values are
// zeros (or a sparse accessor's substitutions on zeros), so nothing in the
// file bounds its count. Far above any mesh or clip a game ships.
constexpr std::size_t kMaxViewlessCount = std::size_t{1} << 22;

// What one file may make in memory, whatever its parts share: every vector
// written out of an accessor (vertices, indices, key frames, a sparse
// accessor's elements) is charged when it is made. An accessor that many
// primitives use is written out once per use, so the bytes of the file alone
// do not bound the total; a real file makes a few times its own size.
constexpr std::uint64_t kBudgetFloor = std::uint64_t{64} << 20;
// Comes on top of the floor, so a small file still has room while a large one gets an allowance
// that grows with it.
constexpr std::uint64_t kBudgetPerFileByte = 16;

// One running allowance for a whole load. The readers charge it before they allocate, so a refusal
// comes before the memory is taken. Nothing is given back when a vector is freed: what counts is
// all that was made, not what is alive.
class Budget {
public:
    explicit Budget(std::uint64_t bytes) : left_(bytes), whole_(bytes) {}
    // Charges `count` elements of `size` bytes, or fails when they would
    // take the file past its budget.
    Result<void> take(std::uint64_t count, std::uint64_t size) {
        // Dividing avoids count * size, which could wrap for counts taken from a file. With 100
        // bytes left and elements of 12, 100 / 12 is 8: eight elements pass and leave 4 bytes,
        // while nine fail and charge nothing.
        if (size != 0 && count > left_ / size) {
            return std::unexpected(fail(fmt::format(
                "the file would make more than the {} MiB a file of its size may", whole_ >> 20)));
        }
        left_ -= count * size;
        return {};
    }

private:
    std::uint64_t left_;
    // Stays at the starting value for the error message alone; `left_` is the one that shrinks.
    std::uint64_t whole_;
};

// Where an accessor's elements lie and how to decode them. `data` points into the model's buffers
// or into `owned`, so a view is good only while the model lives; copies of a view share `owned`.
// With `zeros` set `data` stays null, and a reader must test the flag first, as component and
// uint_component do.
struct AccessorView {
    const std::uint8_t* data = nullptr;
    std::size_t count = 0;
    // Bytes from the start of one element to the next; larger than the element when a buffer
    // interleaves several attributes.
    std::size_t stride = 0;
    int components = 0;
    // A tinygltf component type code; it picks the branch in component and uint_component.
    int component_type = 0;
    // Integers stand for fractions: 0 to 1 when unsigned, -1 to 1 when signed.
    bool normalized = false;
    bool zeros = false;  // no buffer view: all zero
    // A sparse accessor's elements, written out: the base (or zeros) with
    // the substitutions applied. `data` points into it.
    std::shared_ptr<std::vector<std::uint8_t>> owned;
};

// The bytes [start, start + need) of buffer view `view`, checked against the
// view and its buffer.
Result<const std::uint8_t*> view_bytes(const tinygltf::Model& m, int view, std::size_t start,
                                       std::size_t need, int accessor) {
    if (view < 0 || static_cast<std::size_t>(view) >= m.bufferViews.size()) {
        return std::unexpected(fail(fmt::format("accessor {} names a missing buffer view", accessor)));
    }
    const auto& bv = m.bufferViews[static_cast<std::size_t>(view)];
    if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= m.buffers.size()) {
        return std::unexpected(fail(fmt::format("buffer view {} names a missing buffer", view)));
    }
    const auto& buf = m.buffers[static_cast<std::size_t>(bv.buffer)].data;
    // The order of the tests keeps each subtraction from going below zero: an offset is compared
    // with its limit before it is taken from it. A view at offset 100 with length 50 in a buffer
    // of 120 fails, as 50 is more than the 20 left.
    if (bv.byteOffset > buf.size() || bv.byteLength > buf.size() - bv.byteOffset ||
        start > bv.byteLength || need > bv.byteLength - start) {
        return std::unexpected(fail(fmt::format("accessor {} reaches past its buffer", accessor)));
    }
    return buf.data() + bv.byteOffset + start;
}

// Writes a sparse accessor's substitutions over a copy of its base values.
Result<void> apply_sparse(const tinygltf::Model& m, const tinygltf::Accessor& a, int index,
                          AccessorView& v, std::size_t elem, Budget& budget) {
    const auto& sp = a.sparse;
    // The count is signed, so it is tested against zero before the cast. Holding it to the number
    // of elements also bounds the products made with it below.
    if (sp.count < 0 || static_cast<std::size_t>(sp.count) > v.count) {
        return std::unexpected(fail(fmt::format("accessor {} has {} sparse values for {} elements",
                                                index, sp.count, v.count)));
    }
    const auto n = static_cast<std::size_t>(sp.count);
    const int isize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(sp.indices.componentType));
    if (isize != 1 && isize != 2 && isize != 4) {
        return std::unexpected(fail(fmt::format("accessor {} has sparse indices of an unknown type", index)));
    }
    // These offsets are signed in tinygltf; a negative one would become a huge size in the casts
    // below.
    if (sp.indices.byteOffset < 0 || sp.values.byteOffset < 0) {
        return std::unexpected(fail(fmt::format("accessor {} reaches past its buffer", index)));
    }
    auto idx = view_bytes(m, sp.indices.bufferView, static_cast<std::size_t>(sp.indices.byteOffset),
                          n * static_cast<std::size_t>(isize), index);
    if (!idx) return std::unexpected(idx.error());
    auto vals = view_bytes(m, sp.values.bufferView, static_cast<std::size_t>(sp.values.byteOffset),
                           n * elem, index);
    if (!vals) return std::unexpected(vals.error());
    // The whole accessor is charged, not just the substitutions, because all its elements are
    // written out.
    if (auto r = budget.take(v.count, elem); !r) return r;
    auto owned = std::make_shared<std::vector<std::uint8_t>>(v.count * elem, std::uint8_t{0});
    // Copying element by element drops the gaps of an interleaved base, so the copy is packed.
    // Without a base the vector's zeros are the base values.
    if (!v.zeros) {
        for (std::size_t i = 0; i < v.count; ++i) std::memcpy(owned->data() + i * elem, v.data + i * v.stride, elem);
    }
    // Entries are applied in file order, so if an index is listed twice the later value stays.
    for (std::size_t k = 0; k < n; ++k) {
        std::uint32_t at = 0;
        const std::uint8_t* p = *idx + k * static_cast<std::size_t>(isize);
        if (isize == 1) {
            at = *p;
        } else if (isize == 2) {
            std::uint16_t s;
            std::memcpy(&s, p, 2);
            at = s;
        } else {
            std::memcpy(&at, p, 4);
        }
        // Tested for each entry, because the copy below writes at this index: with 10 elements, 9
        // is the last one allowed.
        if (at >= v.count) {
            return std::unexpected(fail(fmt::format("accessor {} has a sparse index {} past {} elements",
                                                    index, at, v.count)));
        }
        std::memcpy(owned->data() + std::size_t{at} * elem, *vals + k * elem, elem);
    }
    // From here the view reads the packed copy, so the stride becomes the element size. `zeros`
    // has to be cleared, or the readers would go on answering 0 and never see the substitutions.
    v.owned = std::move(owned);
    v.data = v.owned->data();
    v.stride = elem;
    v.zeros = false;
    return {};
}

// Resolves an accessor to bytes in a buffer, to zeros, or to a sparse accessor's written-out copy.
// The readers index `data` without checks of their own, so a view returned from here must cover
// all `count` elements.
Result<AccessorView> view_of(const tinygltf::Model& m, int index, Budget& budget) {
    if (index < 0 || static_cast<std::size_t>(index) >= m.accessors.size()) {
        return std::unexpected(fail(fmt::format("accessor {} does not exist", index)));
    }
    const auto& a = m.accessors[static_cast<std::size_t>(index)];
    AccessorView v;
    v.count = a.count;
    v.components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    v.component_type = a.componentType;
    v.normalized = a.normalized;
    int csize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    // tinygltf answers -1 for a code it does not know; this has to be caught before the casts
    // below turn it into a huge size.
    if (v.components <= 0 || csize <= 0) {
        return std::unexpected(fail(fmt::format("accessor {} has an unknown type", index)));
    }
    std::size_t elem = static_cast<std::size_t>(csize) * static_cast<std::size_t>(v.components);
    if (a.bufferView < 0) {
        // Nothing in the file holds these elements: the count alone would
        // size every vector made from them.
        if (v.count > kMaxViewlessCount) {
            return std::unexpected(fail(fmt::format(
                "accessor {} declares {} elements without a buffer view, more than the {} allowed",
                index, v.count, kMaxViewlessCount)));
        }
        v.zeros = true;
        v.stride = elem;
        if (a.sparse.isSparse) {
            if (auto r = apply_sparse(m, a, index, v, elem, budget); !r) return std::unexpected(r.error());
        }
        return v;
    }
    if (static_cast<std::size_t>(a.bufferView) >= m.bufferViews.size()) {
        return std::unexpected(fail(fmt::format("accessor {} names a missing buffer view", index)));
    }
    const auto& bv = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= m.buffers.size()) {
        return std::unexpected(fail(fmt::format("buffer view {} names a missing buffer", a.bufferView)));
    }
    const auto& buf = m.buffers[static_cast<std::size_t>(bv.buffer)].data;
    // A byteStride of 0 means the elements follow each other without gaps.
    v.stride = bv.byteStride ? bv.byteStride : elem;
    std::size_t start = bv.byteOffset + a.byteOffset;
    std::size_t view_end = bv.byteOffset + bv.byteLength;
    // The last element needs only its own bytes, not a full stride: from start 0, three elements
    // of 12 bytes with stride 32 need 32 * 2 + 12 = 76 bytes, not 96. The empty case is apart
    // because count - 1 would wrap.
    std::size_t need = v.count == 0 ? start : start + v.stride * (v.count - 1) + elem;
    // Counts come from the file: check them against the bytes really there.
    if (v.count > buf.size() || need > view_end || view_end > buf.size() || need < start) {
        return std::unexpected(fail(fmt::format("accessor {} reaches past its buffer", index)));
    }
    v.data = buf.data() + start;
    // Comes last, because the base values are copied through the `data` and `stride` set above.
    if (a.sparse.isSparse) {
        if (auto r = apply_sparse(m, a, index, v, elem, budget); !r) return std::unexpected(r.error());
    }
    return v;
}

// Reads one component as a float. `i` and `c` are not checked, so callers stay within `count` and
// `components`. Values are fetched with memcpy, as their address need not be aligned for their
// type. A byte of 255 gives 1.0 when the accessor is normalized and 255.0 when it is not.
float component(const AccessorView& v, std::size_t i, int c) {
    if (v.zeros) return 0.0f;
    const std::uint8_t* p = v.data + i * v.stride;
    switch (v.component_type) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float f;
            std::memcpy(&f, p + c * 4, 4);
            return f;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
            float x = p[c];
            return v.normalized ? x / 255.0f : x;
        }
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            auto x = static_cast<float>(static_cast<std::int8_t>(p[c]));
            // The signed range has one more step below zero than above: -128 / 127 is about
            // -1.008, so it is held at -1. The 16-bit case does the same with -32768.
            return v.normalized ? std::max(x / 127.0f, -1.0f) : x;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t s;
            std::memcpy(&s, p + c * 2, 2);
            return v.normalized ? static_cast<float>(s) / 65535.0f : static_cast<float>(s);
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            std::int16_t s;
            std::memcpy(&s, p + c * 2, 2);
            return v.normalized ? std::max(static_cast<float>(s) / 32767.0f, -1.0f) : static_cast<float>(s);
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            std::uint32_t u;
            std::memcpy(&u, p + c * 4, 4);
            // Above 2^24 a float no longer holds every whole number, so vertex indices are read
            // through uint_component instead.
            return static_cast<float>(u);
        }
        default:
            return 0.0f;
    }
}

// For vertex indices and joint numbers, which must stay exact. Component types other than the
// three unsigned ones read as 0.
std::uint32_t uint_component(const AccessorView& v, std::size_t i, int c) {
    if (v.zeros) return 0;
    const std::uint8_t* p = v.data + i * v.stride;
    switch (v.component_type) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return p[c];
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t s;
            std::memcpy(&s, p + c * 2, 2);
            return s;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            std::uint32_t u;
            std::memcpy(&u, p + c * 4, 4);
            return u;
        }
        default:
            return 0;
    }
}

// Copies an accessor into glm vectors, with exactly N components unless `allow_three` lets three
// into a vec4. Those vectors start at 1.0 and only the first three components are overwritten, so
// a colour (0.2, 0.4, 0.6) comes out as (0.2, 0.4, 0.6, 1.0).
template <int N>
Result<std::vector<glm::vec<N, float>>> read_vecs(const AccessorView& v, int index, Budget& budget,
                                                  bool allow_three = false) {
    if (v.components != N && !(allow_three && v.components == 3)) {
        return std::unexpected(
            fail(fmt::format("accessor {} has {} components, not {}", index, v.components, N)));
    }
    // Charged by the size in memory, not in the file: three normalized bytes take 3 bytes there
    // and 12 here.
    if (auto r = budget.take(v.count, sizeof(glm::vec<N, float>)); !r) return std::unexpected(r.error());
    std::vector<glm::vec<N, float>> out(v.count, glm::vec<N, float>(N == 4 && allow_three ? 1.0f : 0.0f));
    for (std::size_t i = 0; i < v.count; ++i) {
        for (int c = 0; c < v.components && c < N; ++c) out[i][c] = component(v, i, c);
    }
    return out;
}

// The scalar counterpart of read_vecs; clips read their key times through it.
Result<std::vector<float>> read_scalars(const AccessorView& v, int index, Budget& budget) {
    if (v.components != 1) return std::unexpected(fail(fmt::format("accessor {} is not scalar", index)));
    if (auto r = budget.take(v.count, sizeof(float)); !r) return std::unexpected(r.error());
    std::vector<float> out(v.count);
    for (std::size_t i = 0; i < v.count; ++i) out[i] = component(v, i, 0);
    return out;
}

// Absence is not an error at this point: primitive() decides, and insists on positions only.
std::optional<int> attribute(const tinygltf::Primitive& p, const char* name) {
    auto it = p.attributes.find(name);
    if (it == p.attributes.end()) return std::nullopt;
    return it->second;
}

// ---- materials and textures ----

ImageSampler sampler_of(const tinygltf::Model& m, int index) {
    // ImageSampler's own defaults stand for a missing sampler, index -1 included, and for any
    // filter the file does not give.
    ImageSampler s;
    if (index < 0 || static_cast<std::size_t>(index) >= m.samplers.size()) return s;
    const auto& g = m.samplers[static_cast<std::size_t>(index)];
    auto wrap = [](int w) {
        if (w == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE) return ImageAddress::ClampToEdge;
        if (w == TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT) return ImageAddress::MirrorRepeat;
        // Repeat is glTF's default, and also takes any code that is not one of the two above.
        return ImageAddress::Repeat;
    };
    s.address_u = wrap(g.wrapS);
    s.address_v = wrap(g.wrapT);
    if (g.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST) s.mag = ImageFilter::Nearest;
    // GL joins two filters in one name: the first word is for sampling within a mip level, the
    // last for going between levels. NEAREST_MIPMAP_LINEAR therefore changes only `min`,
    // LINEAR_MIPMAP_NEAREST only `mipmap`, and plain LINEAR neither.
    switch (g.minFilter) {
        case TINYGLTF_TEXTURE_FILTER_NEAREST:
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
            s.min = ImageFilter::Nearest;
            s.mipmap = ImageFilter::Nearest;
            break;
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR:
            s.min = ImageFilter::Nearest;
            break;
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
            s.mipmap = ImageFilter::Nearest;
            break;
        default:
            break;
    }
    return s;
}

// Carries one load from the parsed model to `out`, with run() calling the other methods in order.
// It keeps references to the model and the load context, so both must outlive it. Some methods
// also report through members that run() reads afterwards: `joint_end`, `second_uv_set` and
// `left_out`.
struct Loader {
    Loader(LoadContext& c, const tinygltf::Model& model, std::uint64_t budget_bytes)
        : cx(c), m(model), budget(budget_bytes), views(model.accessors.size()) {}

    // Counts the channels of each animation that tinygltf did not keep,
    // from `listed`, what the file's text lists.
    void count_dropped_channels(const std::vector<std::size_t>& listed) {
        // Counts are paired by position, so lists of different lengths cannot be compared and
        // nothing is counted. A text that did not read gives an empty list and ends here too.
        if (listed.size() != m.animations.size()) return;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            // Taking the smaller number keeps the unsigned difference from wrapping: 5 listed and
            // 3 kept add 2, while 3 listed and 5 kept add 0. clip() adds to the same counter.
            left_out.other_channels += listed[i] - std::min(listed[i], m.animations[i].channels.size());
        }
    }

    LoadContext& cx;
    const tinygltf::Model& m;
    Gltf out;
    std::vector<std::optional<Handle<Texture>>> textures;  // by glTF texture index
    Budget budget;
    // Each accessor is looked into once: a sparse one is written out once
    // however many primitives or channels read it.
    std::vector<std::optional<AccessorView>> views;
    // What a file holds that is neither drawn nor played, said once for the
    // file when it has loaded.
    struct LeftOut {
        std::size_t morphed_primitives = 0;  // drawn without their morph targets
        std::size_t empty_primitives = 0;    // strips, loops and fans too short for a line or triangle
        std::size_t weight_channels = 0;     // clip channels of morph weights
        std::size_t other_channels = 0;      // clip channels of other properties than node transforms
    } left_out;

    // The pointer leads into `views`, which gets its full size in the constructor and is not
    // resized, so it stays good for the whole load. For an index out of range `known` is false and
    // view_of fails before the slot is touched.
    Result<const AccessorView*> view(int index) {
        const bool known = index >= 0 && static_cast<std::size_t>(index) < views.size();
        if (known && views[static_cast<std::size_t>(index)]) return &*views[static_cast<std::size_t>(index)];
        auto v = view_of(m, index, budget);
        if (!v) return std::unexpected(v.error());
        return &views[static_cast<std::size_t>(index)].emplace(std::move(*v));
    }
    // The view is cached, but the vector is written out anew, and charged anew, on each call.
    template <int N>
    Result<std::vector<glm::vec<N, float>>> vecs(int index, bool allow_three = false) {
        auto v = view(index);
        if (!v) return std::unexpected(v.error());
        return read_vecs<N>(**v, index, budget, allow_three);
    }
    Result<std::vector<float>> scalars(int index) {
        auto v = view(index);
        if (!v) return std::unexpected(v.error());
        return read_scalars(**v, index, budget);
    }

    Result<Handle<Texture>> texture(int index, bool srgb) {
        if (index < 0 || static_cast<std::size_t>(index) >= m.textures.size()) {
            return std::unexpected(fail(fmt::format("texture {} does not exist", index)));
        }
        // A reference into `textures`, so run() must have sized that vector first. Materials that
        // name the same texture index share the handle kept here.
        auto& slot = textures[static_cast<std::size_t>(index)];
        if (slot) return *slot;
        const auto& t = m.textures[static_cast<std::size_t>(index)];
        if (t.source < 0 || static_cast<std::size_t>(t.source) >= m.images.size()) {
            return std::unexpected(fail(fmt::format("texture {} has no image", index)));
        }
        const auto& img = m.images[static_cast<std::size_t>(t.source)];
        ImageLoaderSettings settings;
        settings.srgb = srgb;
        settings.sampler = sampler_of(m, t.sampler);
        // An image with a path of its own is loaded through the asset server. One held in a data
        // URI or a buffer view has no path, so its kept bytes are decoded here and added under a
        // label.
        if (!img.uri.empty() && img.uri.rfind("data:", 0) != 0) {
            auto path = cx.resolve_relative(img.uri);
            if (!path) return std::unexpected(path.error());
            slot = cx.load<Texture>(*path, settings);
        } else {
            auto decoded = decode_image(img.image, settings);
            if (!decoded) {
                return std::unexpected(fail(fmt::format("image {}: {:#}", t.source, decoded.error())));
            }
            slot = cx.add_labeled(fmt::format("Texture{}", index), std::move(*decoded));
        }
        return *slot;
    }

    // A negative index means the material has no such map and gives an empty handle; an index past
    // the list still fails in texture().
    Result<Handle<Texture>> optional_texture(int index, bool srgb) {
        if (index < 0) return Handle<Texture>{};
        return texture(index, srgb);
    }

    // Fills a StandardMaterial from the file's factors, maps and extensions. A colour factor with
    // the wrong number of values leaves the material's default in place, while a map that cannot
    // be loaded fails the material.
    Result<StandardMaterial> material(const tinygltf::Material& g) {
        StandardMaterial s;
        const auto& pbr = g.pbrMetallicRoughness;
        if (pbr.baseColorFactor.size() == 4) {
            s.base_color = glm::vec4(pbr.baseColorFactor[0], pbr.baseColorFactor[1],
                                     pbr.baseColorFactor[2], pbr.baseColorFactor[3]);
        }
        s.metallic = static_cast<float>(pbr.metallicFactor);
        s.perceptual_roughness = static_cast<float>(pbr.roughnessFactor);
        if (g.emissiveFactor.size() == 3) {
            s.emissive = glm::vec3(g.emissiveFactor[0], g.emissiveFactor[1], g.emissiveFactor[2]);
        }
        if (auto e = g.extensions.find("KHR_materials_emissive_strength"); e != g.extensions.end()) {
            if (e->second.Has("emissiveStrength") && e->second.Get("emissiveStrength").IsNumber()) {
                // Multiplies the factor read above, so the order matters: (1, 0.5, 0) with a
                // strength of 4 gives (4, 2, 0).
                s.emissive *= static_cast<float>(e->second.Get("emissiveStrength").GetNumberAsDouble());
            }
        }
        s.unlit = g.extensions.contains("KHR_materials_unlit");
        s.double_sided = g.doubleSided;
        s.alpha_cutoff = static_cast<float>(g.alphaCutoff);
        // Any other mode, OPAQUE among them, leaves the material's default.
        if (g.alphaMode == "MASK") s.alpha_mode = AlphaMode::Mask;
        if (g.alphaMode == "BLEND") s.alpha_mode = AlphaMode::Blend;
        for (int set : {pbr.baseColorTexture.texCoord, g.emissiveTexture.texCoord,
                        pbr.metallicRoughnessTexture.texCoord, g.normalTexture.texCoord,
                        g.occlusionTexture.texCoord}) {
            // Only noted here; run() warns once for the file after the last material.
            if (set != 0) second_uv_set = true;
        }
        auto put = [&](Handle<Texture>& into, int index, bool srgb) -> Result<void> {
            auto t = optional_texture(index, srgb);
            if (!t) return std::unexpected(t.error());
            into = std::move(*t);
            return {};
        };
        // Base colour and emissive maps hold sRGB colours and the other three hold linear data, as
        // glTF defines them. All five calls run, in this order, while the list is built; the loop
        // then returns the first failure.
        for (auto r : {put(s.base_color_texture, pbr.baseColorTexture.index, true),
                       put(s.emissive_texture, g.emissiveTexture.index, true),
                       put(s.metallic_roughness_texture, pbr.metallicRoughnessTexture.index, false),
                       put(s.normal_map_texture, g.normalTexture.index, false),
                       put(s.occlusion_texture, g.occlusionTexture.index, false)}) {
            if (!r) return std::unexpected(r.error());
        }
        // One transform for all maps: the base colour map's, as it is the one
        // that tiling is authored on.
        auto tt = pbr.baseColorTexture.extensions.find("KHR_texture_transform");
        if (tt != pbr.baseColorTexture.extensions.end()) {
            const auto& v = tt->second;
            glm::vec2 offset(0.0f), scale(1.0f);
            float rotation = 0.0f;
            // `into` is touched only when the key holds an array of two, so a missing offset stays
            // (0, 0) and a missing scale (1, 1).
            auto vec2_of = [&](const char* key, glm::vec2& into) {
                if (v.Has(key) && v.Get(key).IsArray() && v.Get(key).ArrayLen() == 2) {
                    into = glm::vec2(v.Get(key).Get(0).GetNumberAsDouble(),
                                     v.Get(key).Get(1).GetNumberAsDouble());
                }
            };
            vec2_of("offset", offset);
            vec2_of("scale", scale);
            if (v.Has("rotation") && v.Get("rotation").IsNumber()) {
                rotation = static_cast<float>(v.Get("rotation").GetNumberAsDouble());
            }
            glm::mat3 t(1.0f), r(1.0f);
            // glm indexes a matrix by column: the third column carries the offset, and the first
            // two carry the rotation.
            t[2] = glm::vec3(offset, 1.0f);
            r[0] = glm::vec3(std::cos(rotation), -std::sin(rotation), 0.0f);
            r[1] = glm::vec3(std::sin(rotation), std::cos(rotation), 0.0f);
            // Reads from right to left: scale, rotation, offset, so the offset is neither scaled
            // nor turned. With scale 2, no rotation and offset 0.5, u = 0.25 becomes 0.5 and then
            // 1.0.
            s.uv_transform = t * r * uv_scale(scale);
        }
        return s;
    }

    // ---- meshes ----

    // One past the largest joint index of the last primitive read (0: none).
    std::uint32_t joint_end = 0;
    // Per mesh: one past the largest joint index of any of its primitives.
    std::vector<std::uint32_t> mesh_joint_end;
    bool second_uv_set = false;

    // The primitive's mesh, or none when it has nothing to draw.
    Result<std::optional<Mesh>> primitive(const tinygltf::Primitive& p) {
        // A primitive without joints must leave 0 here, not the previous one's value, because
        // run() folds it into the mesh's maximum.
        joint_end = 0;
        Mesh mesh;
        auto pos = attribute(p, "POSITION");
        if (!pos) return std::unexpected(fail("a primitive has no positions"));
        auto positions = vecs<3>(*pos);
        if (!positions) return std::unexpected(positions.error());
        mesh.positions = std::move(*positions);
        // The position count rules the rest: each attribute read below must have as many elements,
        // and each index must stay under it.
        std::size_t n = mesh.positions.size();
        auto same_count = [&](std::size_t got, const char* what) -> Result<void> {
            if (got != n) return std::unexpected(fail(fmt::format("{} count {} differs from {} positions", what, got, n)));
            return {};
        };
        if (auto a = attribute(p, "NORMAL")) {
            auto v = vecs<3>(*a);
            if (!v) return std::unexpected(v.error());
            if (auto c = same_count(v->size(), "normal"); !c) return std::unexpected(c.error());
            mesh.normals = std::move(*v);
        }
        if (auto a = attribute(p, "TEXCOORD_0")) {
            auto v = vecs<2>(*a);
            if (!v) return std::unexpected(v.error());
            if (auto c = same_count(v->size(), "uv"); !c) return std::unexpected(c.error());
            mesh.uvs = std::move(*v);
        }
        if (auto a = attribute(p, "TANGENT")) {
            auto v = vecs<4>(*a);
            if (!v) return std::unexpected(v.error());
            if (auto c = same_count(v->size(), "tangent"); !c) return std::unexpected(c.error());
            mesh.tangents = std::move(*v);
        }
        if (auto a = attribute(p, "COLOR_0")) {
            auto v = vecs<4>(*a, true);
            if (!v) return std::unexpected(v.error());
            if (auto c = same_count(v->size(), "colour"); !c) return std::unexpected(c.error());
            mesh.colors = std::move(*v);
        }
        if (auto a = attribute(p, "JOINTS_0")) {
            // Read straight from the view, because vecs() would turn the joint numbers into
            // floats; that is why the budget is charged by hand here.
            auto found = view(*a);
            if (!found) return std::unexpected(found.error());
            const AccessorView& v = **found;
            if (v.components != 4) return std::unexpected(fail("joints are not four a vertex"));
            if (auto c = same_count(v.count, "joint"); !c) return std::unexpected(c.error());
            if (auto r = budget.take(n, sizeof(mesh.joints[0])); !r) return std::unexpected(r.error());
            mesh.joints.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                for (int c = 0; c < 4; ++c) {
                    // Capped before it is narrowed to 16 bits: 65537 would otherwise wrap to joint
                    // 1 and pass for a valid one.
                    mesh.joints[i][c] = static_cast<std::uint16_t>(std::min<std::uint32_t>(uint_component(v, i, c), 65535));
                    // Joints 0 to 3 give 4, the least number of joints a skin needs for this
                    // primitive. Weights are not looked at, so a joint with weight 0 counts as
                    // well.
                    joint_end = std::max<std::uint32_t>(joint_end, mesh.joints[i][c] + 1u);
                }
            }
        }
        if (auto a = attribute(p, "WEIGHTS_0")) {
            auto v = vecs<4>(*a);
            if (!v) return std::unexpected(v.error());
            if (auto c = same_count(v->size(), "weight"); !c) return std::unexpected(c.error());
            mesh.weights = std::move(*v);
        }
        // Ids follow the order of the attribute map, which is sorted by name, and start again in
        // each primitive: `_A` and `_B` get 0 and 1.
        std::uint32_t custom_id = 0;
        for (const auto& [name, index] : p.attributes) {
            if (name.empty() || name[0] != '_') continue;
            auto found = view(index);
            if (!found) return std::unexpected(found.error());
            const AccessorView& v = **found;
            if (auto c = same_count(v.count, name.c_str()); !c) return std::unexpected(c.error());
            CustomAttribute ca;
            ca.name = name;
            ca.id = custom_id++;
            // At most four floats a vertex are kept, so of a larger type, such as a matrix, only
            // the first four components remain.
            ca.components = static_cast<std::uint8_t>(std::min(v.components, 4));
            if (auto r = budget.take(n * ca.components, sizeof(float)); !r) return std::unexpected(r.error());
            ca.data.resize(n * ca.components);
            for (std::size_t i = 0; i < n; ++i) {
                for (int c = 0; c < ca.components; ++c) ca.data[i * ca.components + static_cast<std::size_t>(c)] = component(v, i, c);
            }
            mesh.custom.push_back(std::move(ca));
        }
        std::vector<std::uint32_t> indices;
        if (p.indices >= 0) {
            auto found = view(p.indices);
            if (!found) return std::unexpected(found.error());
            const AccessorView& v = **found;
            if (v.components != 1) return std::unexpected(fail("indices are not scalar"));
            if (auto r = budget.take(v.count, sizeof(std::uint32_t)); !r) return std::unexpected(r.error());
            indices.resize(v.count);
            for (std::size_t i = 0; i < v.count; ++i) {
                indices[i] = uint_component(v, i, 0);
                // Tested before any use, because smooth_normals looks positions up by these
                // numbers without checks.
                if (indices[i] >= n) return std::unexpected(fail(fmt::format("index {} past {} vertices", indices[i], n)));
            }
        }
        // Strips, fans and loops become lists, which is all the renderer
        // draws; one with too few points for a single line or triangle has
        // nothing to draw and is left out (an empty index list would draw
        // every vertex as a list instead).
        auto all_vertices = [&]() -> Result<void> {
            // Numbers the vertices 0, 1, 2 and so on only when the file names no index accessor.
            // One that is there but empty stays empty, and the strip, fan or loop is then left out
            // as too short.
            if (!indices.empty() || p.indices >= 0) return {};
            if (auto r = budget.take(n, sizeof(std::uint32_t)); !r) return r;
            indices.resize(n);
            for (std::uint32_t i = 0; i < n; ++i) indices[i] = i;
            return {};
        };
        switch (p.mode) {
            case TINYGLTF_MODE_TRIANGLES:
            // A mode that was never set counts as triangles, glTF's default.
            case -1:
                mesh.indices = std::move(indices);
                break;
            case TINYGLTF_MODE_TRIANGLE_STRIP:
            case TINYGLTF_MODE_TRIANGLE_FAN: {
                if (auto r = all_vertices(); !r) return std::unexpected(r.error());
                if (indices.size() < 3) return std::optional<Mesh>{};
                // Each point after the second adds one triangle, so 6 points make 4 triangles and
                // 12 indices.
                if (auto r = budget.take(3 * (indices.size() - 2), sizeof(std::uint32_t)); !r) {
                    return std::unexpected(r.error());
                }
                for (std::size_t i = 2; i < indices.size(); ++i) {
                    if (p.mode == TINYGLTF_MODE_TRIANGLE_FAN) {
                        // All triangles of a fan share the first point: points 0 1 2 3 make (0, 1,
                        // 2) and (0, 2, 3).
                        mesh.indices.insert(mesh.indices.end(), {indices[0], indices[i - 1], indices[i]});
                    } else if (i % 2 == 0) {
                        mesh.indices.insert(mesh.indices.end(), {indices[i - 2], indices[i - 1], indices[i]});
                    } else {
                        // Each step along a strip flips the winding, so the first two points are
                        // swapped at odd steps to keep the triangles facing one way: points 0 1 2
                        // 3 make (0, 1, 2) and (2, 1, 3).
                        mesh.indices.insert(mesh.indices.end(), {indices[i - 1], indices[i - 2], indices[i]});
                    }
                }
                break;
            }
            case TINYGLTF_MODE_LINE_STRIP:
            case TINYGLTF_MODE_LINE_LOOP: {
                if (auto r = all_vertices(); !r) return std::unexpected(r.error());
                if (indices.size() < 2) return std::optional<Mesh>{};
                // A loop of two points is their one line, not the same line twice.
                const bool closed = p.mode == TINYGLTF_MODE_LINE_LOOP && indices.size() > 2;
                // Four points make 3 lines as a strip and 4 as a loop, whose last line runs from
                // the final point back to the first.
                const std::size_t lines = indices.size() - 1 + (closed ? 1 : 0);
                if (auto r = budget.take(2 * lines, sizeof(std::uint32_t)); !r) return std::unexpected(r.error());
                mesh.topology = Topology::Lines;
                mesh.indices.reserve(2 * lines);
                for (std::size_t i = 1; i < indices.size(); ++i) {
                    mesh.indices.insert(mesh.indices.end(), {indices[i - 1], indices[i]});
                }
                if (closed) mesh.indices.insert(mesh.indices.end(), {indices.back(), indices.front()});
                break;
            }
            case TINYGLTF_MODE_LINE:
                mesh.topology = Topology::Lines;
                mesh.indices = std::move(indices);
                break;
            case TINYGLTF_MODE_POINTS:
                mesh.topology = Topology::Points;
                mesh.indices = std::move(indices);
                break;
            default:
                return std::unexpected(fail(fmt::format("primitive mode {} is not drawn", p.mode)));
        }
        // Has to follow the switch: the normals are summed over finished triangle lists, and the
        // topology is known only there. Lines and points without normals stay without.
        if (mesh.normals.empty() && mesh.topology == Topology::Triangles) {
            if (auto r = budget.take(n, sizeof(glm::vec3)); !r) return std::unexpected(r.error());
            smooth_normals(mesh);
        }
        // Counted at the end, so a primitive already left out as too short is not reported as
        // drawn.
        if (!p.targets.empty()) ++left_out.morphed_primitives;
        return std::optional<Mesh>(std::move(mesh));
    }

    // Gives each vertex the direction of the summed face normals of its triangles. It expects a
    // triangle list, or no indices at all, and indices already checked against the positions.
    static void smooth_normals(Mesh& mesh) {
        mesh.normals.assign(mesh.positions.size(), glm::vec3(0.0f));
        // Without indices the vertices are taken in order, so no two triangles share one and the
        // surface comes out flat-shaded.
        auto at = [&](std::size_t i) {
            return mesh.indices.empty() ? static_cast<std::uint32_t>(i) : mesh.indices[i];
        };
        std::size_t count = mesh.indices.empty() ? mesh.positions.size() : mesh.indices.size();
        // One or two vertices left over after the last full triangle are ignored.
        for (std::size_t i = 0; i + 2 < count; i += 3) {
            auto a = at(i), b = at(i + 1), c = at(i + 2);
            // Left at its full length, which is twice the triangle's area, so large triangles pull
            // a shared normal harder. The points (0, 0, 0), (1, 0, 0) and (0, 1, 0) give (0, 0,
            // 1).
            glm::vec3 f = glm::cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
            mesh.normals[a] += f;
            mesh.normals[b] += f;
            mesh.normals[c] += f;
        }
        for (auto& nrm : mesh.normals) {
            float len = glm::length(nrm);
            // A vertex that no triangle uses, or whose triangles have no area, sums to zero; it
            // gets an up vector, since dividing by its length would give NaN.
            nrm = len > 0.0f ? nrm / len : glm::vec3(0, 1, 0);
        }
    }

    // ---- nodes and clips ----

    std::vector<int> parents;

    // Fills `parents` and makes sure the nodes form trees of limited depth. It must run before any
    // clip is read, because binding_id climbs `parents` with no guard against loops.
    Result<void> check_tree() {
        parents.assign(m.nodes.size(), -1);
        for (std::size_t i = 0; i < m.nodes.size(); ++i) {
            for (int c : m.nodes[i].children) {
                if (c < 0 || static_cast<std::size_t>(c) >= m.nodes.size()) {
                    return std::unexpected(fail(fmt::format("node {} has a missing child {}", i, c)));
                }
                // A child listed twice under the same node fails here too, since the first mention
                // has already claimed it.
                if (parents[static_cast<std::size_t>(c)] != -1 || static_cast<std::size_t>(c) == i) {
                    return std::unexpected(fail(fmt::format("node {} has two parents", c)));
                }
                parents[static_cast<std::size_t>(c)] = static_cast<int>(i);
            }
        }
        // A loop of parents has no top; walking up from each node must end.
        // Depths are kept as they are found, so each node is walked once.
        constexpr std::uint32_t kUnknown = UINT32_MAX, kOnPath = UINT32_MAX - 1;
        std::vector<std::uint32_t> depth(m.nodes.size(), kUnknown);
        std::vector<std::size_t> path;
        for (std::size_t i = 0; i < m.nodes.size(); ++i) {
            path.clear();
            int at = static_cast<int>(i);
            // Climbs until it passes the top or meets a node that already has a mark.
            while (at != -1 && depth[static_cast<std::size_t>(at)] == kUnknown) {
                depth[static_cast<std::size_t>(at)] = kOnPath;
                path.push_back(static_cast<std::size_t>(at));
                at = parents[static_cast<std::size_t>(at)];
            }
            // A node still marked kOnPath belongs to this very climb, so the climb came back to
            // itself. Nodes settled by earlier climbs carry a real depth instead.
            if (at != -1 && depth[static_cast<std::size_t>(at)] == kOnPath) {
                return std::unexpected(fail("the nodes form a loop"));
            }
            // Depths are handed out from the top down. If node 2 is the parent of 1 and 1 of 0,
            // the climb from 0 collects 0, 1, 2, and nodes 2, 1, 0 get depths 0, 1, 2. A climb
            // that stopped at a settled node goes on from its depth plus one.
            std::uint32_t d = at == -1 ? 0 : depth[static_cast<std::size_t>(at)] + 1;
            for (auto it = path.rbegin(); it != path.rend(); ++it) {
                // Spawning and clip binding walk a scene's tree level by level.
                if (d >= kMaxNodeDepth) {
                    return std::unexpected(fail(fmt::format(
                        "node {} lies {} levels deep, more than the {} allowed", *it, d + 1, kMaxNodeDepth)));
                }
                depth[*it] = d++;
            }
        }
        return {};
    }

    // Makes the id from the names between the topmost ancestor and the node. bind_clips builds its
    // list in the same order on the way down, and the two must stay alike or clips would no longer
    // find their nodes.
    std::uint64_t binding_id(int node) const {
        std::vector<std::string> names;
        for (int at = node; at != -1; at = parents[static_cast<std::size_t>(at)]) {
            names.push_back(m.nodes[static_cast<std::size_t>(at)].name);
        }
        std::reverse(names.begin(), names.end());
        return clip_binding_id(names);
    }

    // Turns an animation's channels into key frames filed under the binding ids of their nodes.
    // Channels that are not played are counted and skipped, whereas broken data in a played
    // channel fails the whole clip.
    Result<AnimationClip> clip(const tinygltf::Animation& a) {
        AnimationClip c;
        for (const auto& ch : a.channels) {
            // Only node transforms are played: morph weights and any other
            // property a channel may drive are left out, with a word.
            if (ch.target_path == "weights") {
                ++left_out.weight_channels;
                continue;
            }
            if (ch.target_node < 0 || static_cast<std::size_t>(ch.target_node) >= m.nodes.size() ||
                (ch.target_path != "translation" && ch.target_path != "rotation" && ch.target_path != "scale")) {
                ++left_out.other_channels;
                continue;
            }
            if (ch.sampler < 0 || static_cast<std::size_t>(ch.sampler) >= a.samplers.size()) {
                return std::unexpected(fail("a channel names a missing sampler"));
            }
            const auto& s = a.samplers[static_cast<std::size_t>(ch.sampler)];
            // Also stands for any word other than the two tested below.
            Interpolation interp = Interpolation::Linear;
            if (s.interpolation == "STEP") interp = Interpolation::Step;
            if (s.interpolation == "CUBICSPLINE") interp = Interpolation::CubicSpline;
            auto times = scalars(s.input);
            if (!times) return std::unexpected(times.error());
            // Sampling searches the key times: they must be numbers that rise.
            for (std::size_t k = 0; k < times->size(); ++k) {
                // The comparison is strict, so two keys at the same time fail as well: 0, 0.5, 0.5
                // is refused at key 2.
                if (!std::isfinite((*times)[k]) || (k > 0 && !((*times)[k] > (*times)[k - 1]))) {
                    return std::unexpected(fail(fmt::format(
                        "sampler {} has key times that are not finite and increasing (key {})", ch.sampler, k)));
                }
            }
            // A cubic spline stores an in-tangent, a value and an out-tangent for each key, so 10
            // keys need 30 values.
            std::size_t per = interp == Interpolation::CubicSpline ? 3 : 1;
            std::uint64_t id = binding_id(ch.target_node);
            auto check = [&](std::size_t values) -> Result<void> {
                if (values != times->size() * per) return std::unexpected(fail("a channel's key and value counts differ"));
                return {};
            };
            if (ch.target_path == "translation" || ch.target_path == "scale") {
                auto v = vecs<3>(s.output);
                if (!v) return std::unexpected(v.error());
                if (auto r = check(v->size()); !r) return std::unexpected(r.error());
                Keyframes<glm::vec3> k{interp, *times, std::move(*v)};
                if (ch.target_path == "translation") {
                    c.set_translation(id, std::move(k));
                } else {
                    c.set_scale(id, std::move(k));
                }
            } else if (ch.target_path == "rotation") {
                auto v = vecs<4>(s.output);
                if (!v) return std::unexpected(v.error());
                if (auto r = check(v->size()); !r) return std::unexpected(r.error());
                Keyframes<glm::quat> k{interp, *times, {}};
                // glTF stores a quaternion as x, y, z, w, while glm's constructor takes w first.
                // Nothing is normalized here: for a cubic spline the list also holds tangents,
                // which are not unit quaternions.
                for (auto& q : *v) k.values.emplace_back(q.w, q.x, q.y, q.z);
                c.set_rotation(id, std::move(k));
            }
        }
        return c;
    }

    // A node's matrix, when it has one, wins over separate translation, rotation and scale. It is
    // split into those three parts, and any skew or perspective in it is dropped.
    static Transform transform_of(const tinygltf::Node& n) {
        Transform t;
        if (n.matrix.size() == 16) {
            glm::mat4 mat;
            // glTF and glm both store matrices column by column, so the 16 numbers are copied
            // straight across.
            for (int i = 0; i < 16; ++i) glm::value_ptr(mat)[i] = static_cast<float>(n.matrix[static_cast<std::size_t>(i)]);
            glm::vec3 skew;
            glm::vec4 persp;
            glm::decompose(mat, t.scale, t.rotation, t.translation, skew, persp);
            return t;
        }
        if (n.translation.size() == 3) t.translation = glm::vec3(n.translation[0], n.translation[1], n.translation[2]);
        if (n.rotation.size() == 4) {
            // Here too w moves from last place to first. Normalizing takes out the small error
            // that rounding in the file leaves in the length.
            t.rotation = glm::normalize(glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                                                  static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2])));
        }
        if (n.scale.size() == 3) t.scale = glm::vec3(n.scale[0], n.scale[1], n.scale[2]);
        return t;
    }


    void say_what_was_left_out() const {
        std::vector<std::string> parts;
        auto count = [&](std::size_t n, const char* one, const char* many, const char* rest) {
            // A count of zero adds nothing, so a file with nothing left out gets no warning at
            // all.
            if (n != 0) parts.push_back(fmt::format("{} {} {}", n, n == 1 ? one : many, rest));
        };
        count(left_out.morphed_primitives, "primitive", "primitives", "drawn without their morph targets");
        count(left_out.weight_channels, "animation channel", "animation channels", "of morph weights");
        count(left_out.other_channels, "animation channel", "animation channels",
              "of other properties than node translation, rotation and scale");
        count(left_out.empty_primitives, "strip, loop or fan", "strips, loops and fans", "too short to draw anything");
        if (parts.empty()) return;
        std::string list = parts[0];
        // Commas between the parts and "and" before the last: three parts read "a, b and c", two
        // read "a and b".
        for (std::size_t i = 1; i < parts.size(); ++i) list += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
        kLog.warn("{}: left out what is not drawn or played: {}", cx.path(), list);
    }

    // Builds the assets in the order their links need and stops at the first error. `out` is
    // complete only when this succeeds; assets labelled before a failure have already been handed
    // to the load context.
    Result<void> run() {
        // The extensions the loader reads; a file that requires any other
        // would be drawn wrong, so it does not load.
        for (const auto& ext : m.extensionsRequired) {
            if (ext != "KHR_texture_transform" && ext != "KHR_materials_emissive_strength" &&
                ext != "KHR_materials_unlit") {
                return std::unexpected(fail(fmt::format("the file requires the extension {}", ext)));
            }
        }
        if (auto r = check_tree(); !r) return r;
        // One empty slot for each texture, needed before the first material is read, as texture()
        // writes into them.
        textures.resize(m.textures.size());
        for (std::size_t i = 0; i < m.materials.size(); ++i) {
            auto mat = material(m.materials[i]);
            if (!mat) return std::unexpected(mat.error().context(fmt::format("material {}", i)));
            auto h = cx.add_labeled(fmt::format("Material{}", i), std::move(*mat));
            if (!m.materials[i].name.empty()) out.named_materials.emplace(m.materials[i].name, h);
            out.materials.push_back(std::move(h));
        }
        if (second_uv_set) {
            kLog.warn("{}: a material samples a texture with a second UV set, which is not supported; "
                      "the first set is used", cx.path());
        }
        // Textures are loaded only as materials ask for them, so one that no material uses gets an
        // empty handle. The list still lines up with the file's texture indices.
        for (auto& t : textures) out.textures.push_back(t.value_or(Handle<Texture>{}));
        // Made at the first primitive without a valid material and shared from then on, so its
        // label is added at most once.
        std::optional<Handle<StandardMaterial>> fallback;
        for (std::size_t mi = 0; mi < m.meshes.size(); ++mi) {
            const auto& gm = m.meshes[mi];
            GltfMesh mesh{gm.name, {}};
            // Pushed for each mesh, even one whose primitives all turn out empty, because nodes
            // look this list up by mesh index.
            mesh_joint_end.push_back(0);
            for (std::size_t pi = 0; pi < gm.primitives.size(); ++pi) {
                const auto& gp = gm.primitives[pi];
                auto prim = primitive(gp);
                if (!prim) return std::unexpected(prim.error().context(fmt::format("mesh {} primitive {}", mi, pi)));
                if (!*prim) {
                    ++left_out.empty_primitives;
                    continue;
                }
                // The mesh needs as many joints as its most demanding primitive: with ends of 4
                // and 7 it keeps 7.
                mesh_joint_end.back() = std::max(mesh_joint_end.back(), joint_end);
                GltfPrimitive p;
                // Has to come before the next statement, which moves the mesh away.
                p.aabb = (*prim)->compute_aabb();
                p.mesh = cx.add_labeled(fmt::format("Mesh{}/Primitive{}", mi, pi), std::move(**prim));
                if (gp.material >= 0 && static_cast<std::size_t>(gp.material) < out.materials.size()) {
                    const auto& gmat = m.materials[static_cast<std::size_t>(gp.material)];
                    p.material = out.materials[static_cast<std::size_t>(gp.material)];
                    p.material_name = gmat.name;
                    p.material_extras = gmat.extras_json_string;
                } else {
                    if (!fallback) fallback = cx.add_labeled("MaterialDefault", StandardMaterial{});
                    p.material = *fallback;
                }
                mesh.primitives.push_back(std::move(p));
            }
            auto h = cx.add_labeled(fmt::format("Mesh{}", mi), std::move(mesh));
            if (!gm.name.empty()) out.named_meshes.emplace(gm.name, h);
            out.meshes.push_back(std::move(h));
        }
        std::vector<GltfSkin> skins;
        for (std::size_t si = 0; si < m.skins.size(); ++si) {
            const auto& s = m.skins[si];
            GltfSkin skin;
            for (int j : s.joints) {
                if (j < 0 || static_cast<std::size_t>(j) >= m.nodes.size()) return std::unexpected(fail(fmt::format("skin {} has a missing joint", si)));
                skin.joints.push_back(static_cast<std::uint32_t>(j));
            }
            SkinnedMeshInverseBindposes ibm;
            // Identity matrices stand when the file gives none, as glTF defines.
            ibm.matrices.assign(skin.joints.size(), glm::mat4(1.0f));
            if (s.inverseBindMatrices >= 0) {
                auto found = view(s.inverseBindMatrices);
                if (!found) return std::unexpected(found.error());
                const AccessorView& v = **found;
                // Sixteen components means a 4x4 matrix. More matrices than joints are accepted
                // and the extra ones ignored; fewer would make the loop below read past the view.
                if (v.components != 16 || v.count < skin.joints.size()) return std::unexpected(fail(fmt::format("skin {} has too few bind matrices", si)));
                for (std::size_t j = 0; j < skin.joints.size(); ++j) {
                    for (int c = 0; c < 16; ++c) glm::value_ptr(ibm.matrices[j])[c] = component(v, j, c);
                }
            }
            skin.inverse_bindposes = cx.add_labeled(fmt::format("Skin{}/InverseBindMatrices", si), std::move(ibm));
            skins.push_back(std::move(skin));
        }
        for (std::size_t ai = 0; ai < m.animations.size(); ++ai) {
            auto c = clip(m.animations[ai]);
            if (!c) return std::unexpected(c.error().context(fmt::format("animation {}", ai)));
            auto h = cx.add_labeled(fmt::format("Animation{}", ai), std::move(*c));
            if (!m.animations[ai].name.empty()) out.named_animations.emplace(m.animations[ai].name, h);
            out.animations.push_back(std::move(h));
        }
        std::vector<Scene::Node> nodes;
        for (const auto& gn : m.nodes) {
            Scene::Node n;
            n.name = gn.name;
            n.transform = transform_of(gn);
            // An index out of range leaves the node without a mesh, and the next line does the
            // same for skins; the file still loads.
            if (gn.mesh >= 0 && static_cast<std::size_t>(gn.mesh) < m.meshes.size()) n.mesh = static_cast<std::uint32_t>(gn.mesh);
            if (gn.skin >= 0 && static_cast<std::size_t>(gn.skin) < m.skins.size()) n.skin = static_cast<std::uint32_t>(gn.skin);
            // Skinning looks each vertex's joints up in the skin's list.
            if (n.mesh && n.skin && mesh_joint_end[*n.mesh] > skins[*n.skin].joints.size()) {
                return std::unexpected(fail(fmt::format("node {} skins mesh {} with joint {} past the {} joints of skin {}",
                                                        nodes.size(), *n.mesh, mesh_joint_end[*n.mesh] - 1,
                                                        skins[*n.skin].joints.size(), *n.skin)));
            }
            for (int c : gn.children) n.children.push_back(static_cast<std::uint32_t>(c));
            nodes.push_back(std::move(n));
        }
        for (std::size_t si = 0; si < m.scenes.size(); ++si) {
            Scene s;
            // Each scene takes all nodes of the file, not only its own, so that children, joints
            // and roots keep the file's numbering. `roots` decides which of them are spawned.
            s.nodes = nodes;
            s.meshes = out.meshes;
            s.skins = skins;
            // Decided for the whole file: a single animation makes each scene get players and clip
            // bindings when it is spawned, whether or not a clip moves its nodes.
            s.animated = !m.animations.empty();
            for (int r : m.scenes[si].nodes) {
                if (r < 0 || static_cast<std::size_t>(r) >= m.nodes.size()) return std::unexpected(fail(fmt::format("scene {} has a missing node", si)));
                s.roots.push_back(static_cast<std::uint32_t>(r));
            }
            auto h = cx.add_labeled(fmt::format("Scene{}", si), std::move(s));
            if (!m.scenes[si].name.empty()) out.named_scenes.emplace(m.scenes[si].name, h);
            out.scenes.push_back(std::move(h));
        }
        if (!out.scenes.empty()) {
            // A default that is missing or out of range falls back to the first scene.
            std::size_t d = m.defaultScene >= 0 && static_cast<std::size_t>(m.defaultScene) < out.scenes.size() ? static_cast<std::size_t>(m.defaultScene) : 0;
            out.default_scene = out.scenes[d];
        }
        // Called at the end, when the counters are final; a load that failed earlier says nothing
        // here.
        say_what_was_left_out();
        return {};
    }
};

}  // namespace

// Parses the bytes, sets the budget, and lets a Loader build the assets. The Loader refers to
// `model`, so the two live and end together in this call.
Result<Gltf> load_gltf(LoadContext& cx, std::span<const std::uint8_t> bytes) {
    tinygltf::TinyGLTF reader;
    reader.SetImageLoader(&keep_image, nullptr);
    reader.SetFsCallbacks(tinygltf::FsCallbacks{&fs_exists, &fs_expand, &fs_read, &fs_write, &cx});
    // Keeps the extras as JSON text; run() copies a material's extras_json_string to the
    // primitives that use it.
    reader.SetStoreOriginalJSONForExtrasAndExtensions(true);
    tinygltf::Model model;
    std::string err, warn;
    // The first four bytes decide between binary and text, not the file's extension.
    bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    // tinygltf takes the length as an unsigned int, so a larger size would be cut short by the
    // casts below.
    if (bytes.size() > UINT32_MAX) return std::unexpected(fail("file too large"));
    bool ok = binary ? reader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(),
                                                   static_cast<unsigned int>(bytes.size()), "")
                     : reader.LoadASCIIFromString(&model, &err, &warn,
                                                  reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<unsigned int>(bytes.size()), "");
    if (!warn.empty()) kLog.debug("{}: {}", cx.path(), warn);
    if (!ok) return std::unexpected(fail(err.empty() ? std::string("not a glTF file") : err));
    // External buffers count as the file's bytes: they back its accessors.
    std::uint64_t source = bytes.size();
    for (const auto& b : model.buffers) source += b.data.size();
    // A 1 MiB .gltf with a 3 MiB buffer file counts as 4 MiB and may make 64 + 16 * 4 = 128 MiB.
    Loader l(cx, model, kBudgetFloor + kBudgetPerFileByte * source);
    // Reads the JSON a second time, so it is done only when there are animations to compare.
    if (!model.animations.empty()) l.count_dropped_channels(listed_channels(json_text(bytes, binary)));
    if (auto r = l.run(); !r) return std::unexpected(r.error());
    return std::move(l.out);
}

namespace {

// Spawns a node below `parent`, then its primitives and its children, parents first. The entities
// go into `entity_of` and `prims_of` by node index, where the skin and clip steps look them up
// afterwards.
void spawn_node(World& w, const Scene& scene, const Assets<GltfMesh>* meshes, std::uint32_t index,
                Entity parent, std::vector<Entity>& entity_of, std::vector<std::vector<Entity>>& prims_of,
                std::uint32_t depth) {
    // A path longer than the number of nodes must repeat one, so the depth test ends the recursion
    // even if the children form a loop.
    if (index >= scene.nodes.size() || depth > scene.nodes.size()) return;
    const auto& n = scene.nodes[index];
    Entity e = w.spawn(n.transform, GlobalTransform{}, Visibility::Inherited, InheritedVisibility{},
                       EntityName{n.name});
    w.set_parent(e, parent);
    entity_of[index] = e;
    if (n.mesh && meshes) {
        // If the mesh asset is not in the store, the node is still spawned, without primitives,
        // because its children and any skin that uses it as a joint need the entity.
        if (const GltfMesh* gm = meshes->get(scene.meshes[*n.mesh])) {
            for (const auto& p : gm->primitives) {
                // Each primitive becomes an entity of its own, with its own mesh and material, and
                // a default Transform under the node.
                Entity pe = w.spawn(Transform{}, GlobalTransform{}, Visibility::Inherited,
                                    InheritedVisibility{}, Mesh3d{p.mesh}, MeshMaterial3d{p.material},
                                    GltfMeshName{gm->name}, GltfMaterialName{p.material_name},
                                    GltfMaterialExtras{p.material_extras}, p.aabb);
                w.set_parent(pe, e);
                prims_of[index].push_back(pe);
            }
        }
    }
    for (auto c : n.children) spawn_node(w, scene, meshes, c, e, entity_of, prims_of, depth + 1);
}

// Walks down from a scene root and gives each spawned node the id of its name path together with
// the entity that plays its clips. `names` holds the path to the current node: a node named "arm"
// under "body" is bound as "body", "arm".
void bind_clips(World& w, const Scene& scene, std::uint32_t index, Entity player,
                std::vector<std::string>& names, const std::vector<Entity>& entity_of, std::uint32_t depth) {
    if (index >= scene.nodes.size() || depth > scene.nodes.size() || entity_of[index].is_null()) return;
    names.push_back(scene.nodes[index].name);
    w.insert(entity_of[index], ClipBinding{clip_binding_id(names), player});
    for (auto c : scene.nodes[index].children) bind_clips(w, scene, c, player, names, entity_of, depth + 1);
    // Takes the node's own name off again, so that its siblings start from the parent's path.
    names.pop_back();
}

}  // namespace

// Spawns each instance once, as soon as its scene asset is there. One whose asset is still missing
// is passed over and looked at again on the next run.
void spawn_scene_instances(World& world) {
    const auto* scenes = world.get_resource<Assets<Scene>>();
    if (scenes == nullptr) return;
    // Gathered first and spawned later, because spawning adds entities and components while this
    // loop would still be walking the store by slot.
    std::vector<Entity> ready;
    auto& store = world.store<SceneInstance>();
    for (std::uint32_t s = 0; s < store.slot_count(); ++s) {
        Entity e = store.entity_at(s);
        // Skips free slots, and instances that an earlier run has already spawned.
        if (e.is_null() || world.has<SceneSpawned>(e)) continue;
        if (scenes->get(store.at(s).handle) != nullptr) ready.push_back(e);
    }
    const auto* meshes = world.get_resource<Assets<GltfMesh>>();
    for (Entity root : ready) {
        // Copied: spawning may grow the stores the scene asset is read beside.
        Scene scene = *scenes->get(world.get<SceneInstance>(root)->handle);
        // Nodes that the scene's roots do not reach stay null here; the steps below test for that.
        std::vector<Entity> entity_of(scene.nodes.size(), Entity::null());
        std::vector<std::vector<Entity>> prims_of(scene.nodes.size());
        for (auto r : scene.roots) spawn_node(world, scene, meshes, r, root, entity_of, prims_of, 0);
        // A separate pass after the whole tree is up, since a skin's joints may be spawned later
        // than the mesh that uses them.
        for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
            const auto& n = scene.nodes[i];
            if (!n.skin || entity_of[i].is_null() || *n.skin >= scene.skins.size()) continue;
            const GltfSkin& skin = scene.skins[*n.skin];
            SkinnedMesh sm{skin.inverse_bindposes, {}};
            // A joint outside the spawned tree is entered as null and not left out, because
            // vertices and bind matrices refer to joints by their place in this list.
            for (auto j : skin.joints) sm.joints.push_back(j < entity_of.size() ? entity_of[j] : Entity::null());
            for (Entity pe : prims_of[i]) world.insert(pe, sm);
        }
        if (scene.animated) {
            for (auto r : scene.roots) {
                if (r >= entity_of.size() || entity_of[r].is_null()) continue;
                // Each root gets a player of its own, and the nodes below it are bound to that
                // player. The entity exists by now, so bind_clips can store it.
                world.insert(entity_of[r], AnimationPlayer{});
                std::vector<std::string> names;
                bind_clips(world, scene, r, entity_of[r], names, entity_of, 0);
            }
        }
        // The mark keeps later runs from spawning the instance again. It and the event come last,
        // after the nodes, skins and players are in place.
        world.insert(root, SceneSpawned{});
        world.trigger(SceneReady{}, root);
    }
}

// Registers the asset types first, then the loader that fills them and the system that spawns from
// them.
void GltfPlugin::build(App& app) {
    init_meshes(app);
    init_asset<StandardMaterial>(app);
    init_asset<GltfMesh>(app);
    init_asset<Scene>(app);
    init_asset<Gltf>(app);
    // Clips already registered mean the animation plugin is in, so it is not added a second time.
    if (!app.world().has_resource<Assets<AnimationClip>>()) app.add_plugins(AnimationPlugin{});
    // Without an asset server no loader is registered, but the assets and the spawning system are
    // still set up, so scenes added by other means are spawned too.
    if (auto* server = app.world().get_resource_untracked<AssetServer>()) {
        server->register_loader<Gltf>(
            {"glb", "gltf"},
            [](LoadContext& cx, std::span<const std::uint8_t> bytes, const std::monostate&) {
                return load_gltf(cx, bytes);
            });
    }
    // Ordered after the asset server's systems, so that a scene they store in a frame can be
    // spawned in the same frame.
    app.add_systems(PreFrame, sys<&spawn_scene_instances>().after(AssetServerSet));
}

}  // namespace whorl::gfx
