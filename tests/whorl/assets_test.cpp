/*
 * These tests drive an asset server and an image decoder and check handles, load states, events
 * and decoded bytes. The asset tests build a Fixture, write small files under its scratch folder,
 * queue loads, call settle() and then look the results up by handle in the app's collections. The
 * Note loader turns lines of a text file into loader calls, so what a test writes to disk decides
 * which dependencies, reads and sub-assets are exercised. The mip, decoding and budget tests call
 * generate_mips and decode_image directly, with chain_texels giving the expected buffer sizes. The
 * budget test counts bytes across the whole process, so an image kept alive elsewhere would upset
 * it.
 */
#include "whorl/assets.hpp"
#include "whorl/image_codec.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;
using namespace whorl;

namespace {

// The texel at (x, y) of a layer as 0xAABBGGRR; 0 outside the image.
// Texels of one layer's whole chain (each layer's levels follow its own).
std::size_t chain_texels(const Texture& t) {
    // Halves each side per level and stops a side at 1, so a narrow image keeps counting: 2 x 4
    // with three levels is 8 + 2 + 1 = 11 texels.
    std::size_t n = 0;
    for (std::uint32_t l = 0, w = t.width, h = t.height; l < t.mip_levels; ++l, w = std::max(w / 2, 1u), h = std::max(h / 2, 1u))
        n += std::size_t{w} * h;
    return n;
}

// A texel of level 0.
std::uint32_t texel(const Texture& t, std::uint32_t x, std::uint32_t y, std::uint32_t layer = 0) {
    // Layers lie one whole chain apart, not one level 0 apart. In a 2 x 2 image with two levels
    // the chain is 5 texels, so texel (0, 0) of layer 1 is number 5, at byte 20. x and y must lie
    // within level 0.
    const std::size_t at = static_cast<std::size_t>(layer) * chain_texels(t) + static_cast<std::size_t>(y) * t.width + x;
    if (at * 4 + 3 >= t.rgba.size()) return 0;
    // Each byte is widened before its shift, because a plain byte promotes to int and 255 << 24
    // does not fit in one.
    return static_cast<std::uint32_t>(t.rgba[at * 4]) | (static_cast<std::uint32_t>(t.rgba[at * 4 + 1]) << 8) |
           (static_cast<std::uint32_t>(t.rgba[at * 4 + 2]) << 16) |
           (static_cast<std::uint32_t>(t.rgba[at * 4 + 3]) << 24);
}

// Wipes whatever an earlier run left under this name, so a test starts from an empty folder. Two
// tests alive at once must not share a name, or one would delete the other's files.
fs::path scratch(const char* name) {
    fs::path d = fs::temp_directory_path() / "gs_asset_tests" / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// The stream is a temporary, so the file is closed by the end of the statement and a load queued
// next sees the full text. Opening a file does not create folders, hence the parent first.
void write_text(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Encodes an opaque image whose green value grows by one per row, so a texel read back tells which
// row it came from: with g = 10, row 3 holds 13.
std::vector<std::uint8_t> png_bytes(int w, int h, std::uint8_t r, std::uint8_t g) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 4));
    for (int i = 0; i < w * h; ++i) {
        px[static_cast<std::size_t>(i * 4)] = r;
        px[static_cast<std::size_t>(i * 4 + 1)] = static_cast<std::uint8_t>(g + i / w);
        px[static_cast<std::size_t>(i * 4 + 2)] = 0;
        px[static_cast<std::size_t>(i * 4 + 3)] = 255;
    }
    std::vector<std::uint8_t> out;
    // The encoder hands its output to a C callback, so the lambda captures nothing and gets the
    // vector through ctx. It appends, which stays right however many pieces arrive.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
            auto* b = static_cast<std::uint8_t*>(data);
            o->insert(o->end(), b, b + size);
        },
        &out, w, h, 4, px.data(), w * 4);
    return out;
}

void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& b) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A text asset; "dep:<path>" lines load dependencies, "sub:<label>" lines
// make sub-assets, "fail" fails the load.
struct Note {
    // The whole file as read, with the outcome of each "read:" line appended to it.
    std::string text;
    // In the order of the "dep:" lines, which lets tests pick them by index.
    std::vector<Handle<Note>> deps;
};

// The loader ignores these settings. They exist to vary the request: the same path with flavour 2
// has key "2" instead of "0" and is expected to get a handle of its own.
struct NoteSettings {
    int flavour = 0;
    std::string key() const { return std::to_string(flavour); }
};

// An app with the asset server rooted in a fresh scratch folder, the Note type with its loader,
// and the image types. There is no clean-up on destruction; the folder stays until scratch() is
// called with the same name again.
struct Fixture {
    App app;
    fs::path root;
    // The folder must exist before the plugin is given it, and the plugin is added before server()
    // is first used to register the loader.
    explicit Fixture(const char* name) : root(scratch(name)) {
        AssetServerPlugin p;
        p.root = root;
        app.add_plugins(p);
        init_asset<Note>(app);
        init_images(app);
        server().register_loader<Note, NoteSettings>(
            {"note"},
            [](LoadContext& cx, std::span<const std::uint8_t> bytes,
               const NoteSettings&) -> Result<Note> {
                Note n{std::string(bytes.begin(), bytes.end()), {}};
                std::size_t start = 0;
                // The size is read anew on each pass because a "read:" line makes the text longer
                // while it is being scanned.
                while (start < n.text.size()) {
                    auto end = n.text.find('\n', start);
                    // A last line without a newline ends with the text. Left at npos, end + 1
                    // would wrap to 0 and the scan would start over for ever.
                    if (end == std::string::npos) end = n.text.size();
                    std::string line = n.text.substr(start, end - start);
                    if (line == "fail") return std::unexpected(Error("asked to fail"));
                    if (line.rfind("dep:", 0) == 0) {
                        // A path that cannot be resolved fails this note itself. A path that
                        // resolves to a missing file does not: the note loads and only the
                        // dependency fails.
                        auto rel = cx.resolve_relative(line.substr(4));
                        if (!rel) return std::unexpected(rel.error());
                        n.deps.push_back(cx.load<Note>(*rel));
                    }
                    if (line.rfind("read:", 0) == 0) {
                        // The read's size, or why it failed.
                        auto b = cx.read_relative(line.substr(5));
                        // The appended result is scanned later as well. For "read:big.bin" end is
                        // 12 and the "|" lands at index 12, so the scan resumes after it, at "read
                        // " and a size; with a space in place of the colon that matches no
                        // command.
                        n.text += b ? fmt::format("|read {}", b->size())
                                    : "|" + b.error().chain();
                    }
                    // "sub:One" adds a note with the text "sub One" under the label One, which
                    // tests reach as "pack.note#One".
                    if (line.rfind("sub:", 0) == 0) {
                        cx.add_labeled(line.substr(4), Note{"sub " + line.substr(4), {}});
                    }
                    start = end + 1;
                }
                return n;
            });
    }
    AssetServer& server() { return app.world().resource_mut<AssetServer>(); }
    Assets<Note>& notes() { return app.world().resource_mut<Assets<Note>>(); }
    // Lets all queued loads finish and runs one frame to apply them.
    void settle() {
        // One round is not enough when loads start other loads: m/top.note asks for m/mid.note,
        // which asks for leaf.note. Each round waits for the queued work and then runs a frame
        // that applies it.
        for (int i = 0; i < 4; ++i) {
            server().wait_idle();
            app.update();
        }
    }
};

// Covers file_exists: names match whatever their case, while absolute paths, drives, unknown
// sources and ".." are turned down.
TEST(AssetPaths, UnsafeOrMissingPathsFailAndCaseIsForgiven) {
    Fixture f("paths");
    write_text(f.root / "Dir" / "File.note", "x");
    write_text(f.root / "C:", "x");  // a drive, whatever the folder holds
    struct Case {
        const char* path;
        bool found;
    };
    // "Dir/../Dir/File.note" is refused although it would end at a file that exists: a path given
    // directly may not contain "..". Relative URIs inside an asset may, as long as they stay
    // within the source.
    const Case cases[] = {
        {"Dir/File.note", true},      {"dir/file.NOTE", true}, {"./Dir//File.note", true},
        {"Dir/../Dir/File.note", false}, {"/etc/passwd", false}, {"C:/x.note", false},
        {"Dir/Other.note", false},    {"nosuch://Dir/File.note", false}, {"C:", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.server().file_exists(c.path), c.found) << c.path;
    }
    // Answers are cached: a file made later is not seen under a cached path.
    write_text(f.root / "late.note", "x");
    // None of the lookups above asked for this path, so no answer for it is cached and the new
    // file is found.
    EXPECT_TRUE(f.server().file_exists("late.note"));
    // A source's paths start at its own folder, and case is forgiven there too: file.note finds
    // File.note in Dir.
    f.server().add_source("extra", f.root / "Dir");
    EXPECT_TRUE(f.server().file_exists("extra://file.note"));
}

// Each URI is put in a "dep:" line of its own small note. The dependency's text then tells which
// file was reached, and a refused URI shows as the small note failing.
TEST(AssetPaths, RelativeUrisDecodeAndStayInTheirSource) {
    Fixture f("relative");
    write_text(f.root / "leaf.note", "leaf");
    write_text(f.root / "09.note", "zero nine");
    write_text(f.root / "o.note", "o");
    write_text(f.root / "%zz.note", "literal");
    write_text(f.root / "%6z.note", "half");
    write_text(f.root / "%z6.note", "other half");
    write_text(f.root / "sub" / "leaf.note", "sub leaf");
    // Upper-case letters sort before lower-case ones, so TWIN.note comes before twin.note and
    // PAIR0 before Pair0 and pair0. The URIs below spell neither name exactly, which forces the
    // choice by order. These are separate files only where the file system tells case apart.
    write_text(f.root / "TWIN.note", "upper twin");
    write_text(f.root / "twin.note", "lower twin");
    // Triplets too, so that a folder's own order (a hash on some file
    // systems) is unlikely to pick the first sorted name of each by chance.
    for (int k = 0; k < 4; ++k) {
        write_text(f.root / fmt::format("pair{}.note", k), "lower");
        write_text(f.root / fmt::format("PAIR{}.note", k), "upper");
        write_text(f.root / fmt::format("Pair{}.note", k), "title");
    }
    // Files a refused URI would reach if it were taken as a plain path.
    write_text(f.root / "data:leaf.note", "data");
    write_text(f.root / "extra:" / "leaf.note", "scheme");
    struct Case {
        const char* uri;
        const char* text;  // nullptr: refused
    };
    // Escapes are decoded before the path is judged: %6c%65af becomes leaf, while %3A is a colon
    // and %2F a slash, so the escaped spellings of a scheme or an absolute path are refused like
    // the plain ones. In "sub/./../leaf.note" the ".." removes sub, so the text is "leaf" and not
    // "sub leaf".
    const Case cases[] = {
        {"%6c%65af.note", "leaf"},       // lower-case hex digits
        {"%4C%45AF.note", "leaf"},       // upper-case hex digits, then case is forgiven
        {"%30%39.note", "zero nine"},    // decimal digits, either end
        {"%6f.note", "o"},               // the last lower-case hex digit
        {"%4F.note", "o"},               // the last upper-case one
        {"%6ceaf.note", "leaf"},         // both digits are used up
        {"%zz.note", "literal"},         // not an escape
        {"%6z.note", "half"},            // nor is half of one
        {"%z6.note", "other half"},
        {"LEAF.NOTE", "leaf"},           // the extension's case too
        {"sub/./../leaf.note", "leaf"},  // "." is no folder to climb out of
        {"sub//../leaf.note", "leaf"},   // nor is an empty segment
        {"Twin.note", "upper twin"},     // of two case twins, the first in sorted order
        {"pAir0.note", "upper"},         {"pAir1.note", "upper"},
        {"pAir2.note", "upper"},         {"pAir3.note", "upper"},
        {"data:leaf.note", nullptr},
        {"data%3Aleaf.note", nullptr},
        {"extra://leaf.note", nullptr},
        {"extra%3A//leaf.note", nullptr},
        {"/leaf.note", nullptr},
        {"%2Fleaf.note", nullptr},
    };
    std::vector<Handle<Note>> loads;
    // The index ties case3.note, loads[3] and cases[3] together, so a failure can be traced to its
    // URI.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        write_text(f.root / fmt::format("case{}.note", i), fmt::format("dep:{}", cases[i].uri));
        loads.push_back(f.server().load<Note>(fmt::format("case{}.note", i)));
    }
    f.settle();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Note* n = f.notes().get(loads[i]);
        // A refused URI makes the loader return an error, so there is no note to look into.
        if (c.text == nullptr) {
            EXPECT_EQ(n, nullptr) << c.uri;
            continue;
        }
        ASSERT_NE(n, nullptr) << c.uri;
        ASSERT_EQ(n->deps.size(), 1u) << c.uri;
        const Note* dep = f.notes().get(n->deps[0]);
        ASSERT_NE(dep, nullptr) << c.uri;
        EXPECT_EQ(dep->text, c.text) << c.uri;
    }
}

// The same relative name in two sources is two requests, while different spellings of one path in
// one source are one.
TEST(AssetPaths, SourcesKeepTheirOwnRequestsAndFilesHaveASizeLimit) {
    Fixture f("sources");
    write_text(f.root / "a.note", "root a");
    write_text(f.root / "Dir" / "a.note", "dir a");
    f.server().add_source("extra", f.root / "Dir");
    auto root_a = f.server().load<Note>("a.note");
    auto extra_a = f.server().load<Note>("extra://a.note");
    EXPECT_NE(root_a, extra_a);
    // "." and empty segments name the same request.
    EXPECT_EQ(f.server().load<Note>("./a.note"), root_a);
    EXPECT_EQ(f.server().load<Note>("extra://.//a.note"), extra_a);
    EXPECT_EQ(f.server().load<Note>("Dir//a.note"), f.server().load<Note>("Dir/a.note"));
    // A file just over 1 GiB is refused from its size alone (the file is
    // sparse, nothing is read).
    {
        // The file is created empty and then stretched to 2^30 + 1 = 1073741825 bytes, one more
        // than 1024 MiB, so the limit is tested at its edge.
        std::ofstream(f.root / "big.bin", std::ios::binary);
        fs::resize_file(f.root / "big.bin", (std::uintmax_t{1} << 30) + 1);
    }
    write_text(f.root / "reader.note", "read:big.bin");
    // The refused read does not fail this note. The loader writes the error into its text, where
    // the message is looked for below.
    auto reader = f.server().load<Note>("reader.note");
    f.settle();
    ASSERT_NE(f.notes().get(root_a), nullptr);
    ASSERT_NE(f.notes().get(extra_a), nullptr);
    EXPECT_EQ(f.notes().get(root_a)->text, "root a");
    EXPECT_EQ(f.notes().get(extra_a)->text, "dir a");
    ASSERT_NE(f.notes().get(reader), nullptr);
    EXPECT_NE(f.notes().get(reader)->text.find("1073741825 bytes, more than the 1024 MiB allowed"), std::string::npos)
        << f.notes().get(reader)->text;
    // Removed here because the fixture leaves its folder behind.
    fs::remove(f.root / "big.bin");
}

TEST(AssetServer, SameRequestSameHandleAndFreedAfterLastDrop) {
    Fixture f("dedupe");
    write_text(f.root / "a.note", "hello");
    auto h1 = f.server().load<Note>("a.note");
    auto h2 = f.server().load<Note>("a.note");
    auto h3 = f.server().load<Note>("a.note", NoteSettings{2});
    EXPECT_EQ(h1, h2);
    EXPECT_NE(h1, h3);
    // Holds even if a worker has already finished, since results are applied by a frame and none
    // has run yet.
    EXPECT_EQ(f.server().load_state(h1), LoadState::Loading);
    f.settle();
    ASSERT_NE(f.notes().get(h1), nullptr);
    EXPECT_EQ(f.notes().get(h1)->text, "hello");
    // An id does not keep the asset alive, so it can be used to watch the asset go once both
    // handles are dropped.
    auto id = h1.id();
    h1 = {};
    f.app.update();
    EXPECT_NE(f.notes().get(id), nullptr) << "h2 still holds it";
    h2 = {};
    f.app.update();
    EXPECT_EQ(f.notes().get(id), nullptr);
    EXPECT_EQ(f.server().load_state(id.untyped()), LoadState::NotLoaded);
    auto again = f.server().load<Note>("a.note");
    // A freed asset's id is not handed out again for the same path, so an old id cannot come to
    // mean the newly loaded note.
    EXPECT_NE(again.id(), id);
}

// Several ways to fail: no file, a loader error, bytes that are no image, a path leaving the root,
// and a type the file's loader does not make. A failed load must still count as finished, or code
// waiting for it would wait for ever.
TEST(AssetServer, FailedLoadsCountAsFinished) {
    Fixture f("failed");
    write_text(f.root / "bad.note", "fail");
    write_bytes(f.root / "bad.png", {1, 2, 3});
    auto missing = f.server().load<Note>("missing.note");
    auto bad = f.server().load<Note>("bad.note");
    auto bad_png = f.server().load<Texture>("bad.png");
    auto unsafe = f.server().load<Note>("../x.note");
    auto wrong_type = f.server().load<Texture>("bad.note");
    f.settle();
    for (auto id : {missing.id().untyped(), bad.id().untyped(), unsafe.id().untyped()}) {
        EXPECT_EQ(f.server().load_state(id), LoadState::Failed);
        EXPECT_TRUE(f.server().is_finished(id));
    }
    EXPECT_TRUE(f.server().is_finished(bad_png));
    EXPECT_EQ(f.server().load_state(wrong_type), LoadState::Failed);
    EXPECT_EQ(f.notes().get(bad), nullptr);
}

// Separates an asset's own state from that of everything it depends on. Paths are relative to the
// note's folder: from m/, "../leaf.note" is leaf.note in the root and "mid.note" is m/mid.note.
TEST(AssetServer, DependencyStates) {
    Fixture f("deps");
    write_text(f.root / "m" / "top.note", "dep:../leaf.note\ndep:mid.note");
    write_text(f.root / "m" / "mid.note", "dep:../leaf.note");
    write_text(f.root / "leaf.note", "leaf");
    write_text(f.root / "broken.note", "dep:gone.note");
    // Written before any load starts: a worker that read the folder first
    // would find no file, and the refused escape would go untested.
    write_text(f.root / "m" / "escape.note", "dep:../../outside.note");
    auto top = f.server().load<Note>("m/top.note");
    auto broken = f.server().load<Note>("broken.note");
    auto escape = f.server().load<Note>("m/escape.note");
    EXPECT_EQ(f.server().recursive_dependency_load_state(top.id().untyped()), LoadState::Loading);
    f.settle();
    EXPECT_EQ(f.server().recursive_dependency_load_state(top.id().untyped()), LoadState::Loaded);
    ASSERT_NE(f.notes().get(top), nullptr);
    const Note& t = *f.notes().get(top);
    ASSERT_EQ(t.deps.size(), 2u);
    EXPECT_EQ(f.notes().get(t.deps[0])->text, "leaf");
    // broken.note itself was read without trouble, and only gone.note is missing. The failure
    // therefore shows in the recursive state alone, while the whole tree still counts as finished.
    EXPECT_EQ(f.server().load_state(broken), LoadState::Loaded);
    EXPECT_EQ(f.server().recursive_dependency_load_state(broken.id().untyped()), LoadState::Failed);
    EXPECT_TRUE(f.server().is_finished_with_dependencies(broken.id().untyped()));
    // Two steps up from m/ lead out of the root, so the path is refused while the note loads and
    // the note itself fails.
    EXPECT_EQ(f.server().load_state(escape), LoadState::Failed);
}

TEST(AssetServer, SubAssetsByLabel) {
    Fixture f("labels");
    write_text(f.root / "pack.note", "sub:One\nsub:Two");
    // Asked for before the file has been loaded, so the handle has to be filled in later when the
    // loader adds the label. The label Three is never added, and its handle must end as Failed
    // rather than stay Loading.
    auto early = f.server().load<Note>("pack.note#Two");
    auto nosuch = f.server().load<Note>("pack.note#Three");
    f.settle();
    ASSERT_NE(f.notes().get(early), nullptr);
    EXPECT_EQ(f.notes().get(early)->text, "sub Two");
    EXPECT_EQ(f.server().load_state(early), LoadState::Loaded);
    EXPECT_EQ(f.server().load_state(nosuch), LoadState::Failed);
    auto pack = f.server().load<Note>("pack.note");
    // The opposite order: the file's labels already exist when this one is asked for.
    auto late = f.server().load<Note>("pack.note#One");
    f.settle();
    EXPECT_EQ(f.notes().get(late)->text, "sub One");
    EXPECT_EQ(f.server().load<Note>("pack.note#Two"), early);
}

TEST(Assets, AddGetMutRemoveAndEvents) {
    Fixture f("collection");
    auto& notes = f.notes();
    (void)notes.take_events();
    auto h = notes.add(Note{"a", {}});
    // Asking for mutable access is what records the Modified event, whether or not anything is
    // written.
    notes.get_mut(h)->text = "b";
    EXPECT_EQ(notes.get(h)->text, "b");
    // This handle outlives h and still does not keep the note: once h is dropped, a frame removes
    // it.
    auto weak = Handle<Note>::weak(h.id());
    EXPECT_FALSE(weak.is_strong());
    auto events = notes.take_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, AssetEventKind::Added);
    EXPECT_EQ(events[1].kind, AssetEventKind::Modified);
    auto id = h.id();
    h = {};
    f.app.update();
    EXPECT_FALSE(f.notes().contains(id));
    auto sent = f.app.world().resource<Events<AssetEvent<Note>>>().snapshot();
    ASSERT_FALSE(sent.empty());
    // Only the newest event is checked, so earlier ones in the snapshot do not matter.
    EXPECT_EQ(sent.back().kind, AssetEventKind::Removed);
}

TEST(Images, DecodeSettingsLayersAndDefaults) {
    Fixture f("images");
    write_bytes(f.root / "t" / "grad.png", png_bytes(2, 4, 200, 10));
    ImageLoaderSettings linear;
    linear.srgb = false;
    linear.sampler.address_u = ImageAddress::ClampToEdge;
    linear.sampler.mag = ImageFilter::Nearest;
    ImageLoaderSettings layered;
    // Layers are cut from the image's height: 4 rows in 2 layers give 2 rows each. Row 0 of layer
    // 1 is then row 2 of the file, whose green is 10 + 2 = 12. Three layers do not divide 4 rows,
    // so that load must fail.
    layered.array_layers = 2;
    ImageLoaderSettings bad_layers;
    bad_layers.array_layers = 3;
    auto plain = f.server().load<Texture>("t/grad.png");
    auto lin = f.server().load<Texture>("t/grad.png", linear);
    auto arr = f.server().load<Texture>("t/GRAD.png", layered);
    auto bad = f.server().load<Texture>("t/grad.png", bad_layers);
    EXPECT_NE(plain, lin);
    f.settle();
    const auto& tex = f.app.world().resource<Assets<Texture>>();
    ASSERT_NE(tex.get(plain), nullptr);
    EXPECT_EQ(tex.get(plain)->width, 2u);
    EXPECT_EQ(tex.get(plain)->height, 4u);
    EXPECT_TRUE(tex.get(plain)->srgb);
    EXPECT_EQ(texel(*tex.get(plain), 1, 3), 200u | (13u << 8) | (255u << 24));
    ASSERT_NE(tex.get(lin), nullptr);
    ASSERT_NE(tex.get(arr), nullptr);
    EXPECT_FALSE(tex.get(lin)->srgb);
    EXPECT_EQ(tex.get(lin)->sampler.address_u, ImageAddress::ClampToEdge);
    EXPECT_EQ(tex.get(arr)->layers, 2u);
    EXPECT_EQ(tex.get(arr)->height, 2u);
    EXPECT_EQ(texel(*tex.get(arr), 0, 0, 1), 200u | (12u << 8) | (255u << 24));
    EXPECT_EQ(f.server().load_state(bad), LoadState::Failed);
    // The chain comes with the decoded image: 2 x 4, 1 x 2, 1 x 1.
    EXPECT_EQ(tex.get(plain)->mip_levels, 3u);
    EXPECT_EQ(tex.get(plain)->rgba.size(), (8u + 2u + 1u) * 4u);
    // Each layer is 2 x 2 and has its own chain of 4 + 1 texels.
    EXPECT_EQ(tex.get(arr)->mip_levels, 2u);
    EXPECT_EQ(tex.get(arr)->rgba.size(), 2u * (4u + 1u) * 4u);
    ImageLoaderSettings flat;
    flat.mipmaps = false;
    auto single = f.server().load<Texture>("t/grad.png", flat);
    f.settle();
    ASSERT_NE(tex.get(single), nullptr);
    EXPECT_EQ(tex.get(single)->mip_levels, 1u);
    EXPECT_EQ(tex.get(single)->rgba.size(), 8u * 4u);
    EXPECT_EQ(texel(*tex.get(kWhiteTexture), 0, 0), 0xffffffffu);
    EXPECT_EQ(texel(*tex.get(kClearTexture), 0, 0), 0u);
}

Texture layered(std::uint32_t w, std::uint32_t h, std::uint32_t layers) {
    Texture t;
    t.width = w;
    t.height = h;
    t.layers = layers;
    // The flag does not stop generate_mips when it is called directly: the tests below still
    // expect a full chain.
    t.mipmaps = false;
    t.rgba.resize(static_cast<std::size_t>(w) * h * layers * 4);
    // The pattern repeats every 251 bytes, which does not line up with texels or rows, so shifted
    // data shows. In the 1000 x 600 image, layer 0 starts with byte 0 and layer 1 with byte 68.
    for (std::size_t i = 0; i < t.rgba.size(); ++i) t.rgba[i] = static_cast<std::uint8_t>((i * 7) % 251);
    return t;
}

TEST(Images, MipsRunLayerAfterLayerDownToOneTexel) {
    Texture t = layered(1000, 600, 3);
    // Copied first, because generate_mips moves layer 1 further back to make room for layer 0's
    // smaller levels.
    const std::vector<std::uint8_t> level0_layer1(t.rgba.begin() + 1000 * 600 * 4, t.rgba.begin() + 2 * 1000 * 600 * 4);
    generate_mips(t);
    // The wider side sets the count: 1000, 500, 250, 125, 62, 31, 15, 7, 3, 1 is ten levels, each
    // half rounded down.
    EXPECT_EQ(t.mip_levels, 10u);
    std::size_t chain = 0;
    std::uint32_t w = 1000, h = 600;
    for (int l = 0; l < 10; ++l, w = std::max(w / 2, 1u), h = std::max(h / 2, 1u)) chain += std::size_t{w} * h * 4;
    EXPECT_EQ(w * h, 1u) << "the tenth level is 1 x 1 (loop ended one halving on)";
    ASSERT_EQ(t.rgba.size(), chain * 3);
    EXPECT_TRUE(std::equal(level0_layer1.begin(), level0_layer1.end(), t.rgba.begin() + static_cast<std::ptrdiff_t>(chain)))
        << "layer 1 starts after layer 0's whole chain";

    Texture already = layered(4, 4, 1);
    already.mip_levels = 2;
    const auto before = already.rgba;
    generate_mips(already);
    EXPECT_EQ(already.rgba, before) << "an image with mips is used as it came";
    Texture short_data = layered(4, 4, 1);
    // 4 x 4 texels need 64 bytes, so 20 cannot be a full level 0 and no chain is built from it.
    short_data.rgba.resize(20);
    generate_mips(short_data);
    EXPECT_EQ(short_data.mip_levels, 1u) << "not four bytes a texel";
    Texture empty;
    generate_mips(empty);
    EXPECT_EQ(empty.mip_levels, 1u);
}

// The 1 x 1 level of a 2 x 2 or 3 x 1 image: colour averaged in linear light
// for sRGB (as the GPU does; the byte mean would be darker), as stored for a
// linear image; alpha always as stored; each rounded to the nearest byte; an
// odd side's last texel taken twice.
TEST(Images, MipsAverageColourInTheImagesOwnLight) {
    struct Case {
        const char* what;
        bool srgb;
        std::uint32_t w, h;
        std::vector<std::uint8_t> rgba;
        std::array<std::uint8_t, 4> last;
    };
    // For black and white stored linearly, (0 + 255 + 0 + 255) / 4 = 127.5 rounds to 128. Alpha is
    // averaged that way in the sRGB case too, so it gives 128 beside a colour of 188. One white in
    // four is a quarter of the light, which is 137 in sRGB.
    const Case cases[] = {
        {"black and white, linear", false, 2, 2, {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255}, {128, 128, 128, 128}},
        // Half the light of white is sRGB 187.5: the byte mean 128 would be darker.
        {"black and white, sRGB", true, 2, 2, {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255}, {188, 188, 188, 128}},
        {"one white in four, sRGB", true, 2, 2, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255}, {137, 137, 137, 255}},
        {"3 x 1, linear: (a + b + c + c + 2) / 4", false, 3, 1, {10, 0, 255, 1, 13, 0, 255, 2, 200, 200, 200, 200}, {12, 0, 255, 2}},
        {"a flat colour stays, sRGB", true, 2, 2, {90, 40, 200, 7, 90, 40, 200, 7, 90, 40, 200, 7, 90, 40, 200, 7}, {90, 40, 200, 7}},
    };
    for (const Case& c : cases) {
        Texture t;
        t.width = c.w;
        t.height = c.h;
        t.srgb = c.srgb;
        t.rgba = c.rgba;
        generate_mips(t);
        ASSERT_EQ(t.mip_levels, 2u) << c.what;
        // Level 0 stays in front unchanged in size, and the 1 x 1 level adds four bytes right
        // after it.
        ASSERT_EQ(t.rgba.size(), c.rgba.size() + 4) << c.what;
        const std::array<std::uint8_t, 4> last{t.rgba[c.rgba.size()], t.rgba[c.rgba.size() + 1], t.rgba[c.rgba.size() + 2],
                                               t.rgba[c.rgba.size() + 3]};
        EXPECT_EQ(last, c.last) << c.what;
    }
}

// A file that cannot be opened gives an empty vector, not an error, so a wrong path shows up as a
// failed check on the decoder's result.
std::vector<std::uint8_t> corpus_file(const char* name) {
    std::ifstream in(fs::path(GS_SOURCE_DIR) / "tests/fuzz/corpus/image" / name, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The CRC-32 that PNG chunks carry, worked out bit by bit: it starts from all ones and is inverted
// at the end.
std::uint32_t crc32_of(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A PNG whose header says `w` x `h` (its IHDR checksum made right again).
std::vector<std::uint8_t> png_claiming(std::uint32_t w, std::uint32_t h) {
    auto b = png_bytes(1, 1, 0, 0);
    // PNG stores numbers with the highest byte first: 16385 is written as 00 00 40 01.
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    // After the 8-byte signature come IHDR's length and type, 4 bytes each, so the width is at 16
    // and the height at 20. The checksum at 29 covers the type and 13 data bytes, 17 from offset
    // 12, and must be computed after both sizes are in place.
    put(16, w);
    put(20, h);
    put(29, crc32_of(b.data() + 12, 17));
    return b;
}

// PNG through libpng and JPEG through libjpeg-turbo: the files that broke the
// old decoder fail with the decoder's reason, dimensions past the limit are
// refused before the pixels are allocated, and plain files decode.
TEST(Images, FilesFromOutsideAreDecodedOrRefusedWithTheirReason) {
    // The claimed sizes each meet a different limit. 16385 is one past the side limit, 16384 x
    // 16384 keeps the sides but has too many pixels, and 16384 x 4096 is exactly 67108864 pixels:
    // 256 MiB for level 0, about a third more with its chain.
    const std::pair<std::vector<std::uint8_t>, const char*> bad[] = {
        {corpus_file("fuzz-image-png-chunk-2GB.png"), "broken PNG ("},
        // Starts FF FF D8: not the start of a JPEG stream.
        {corpus_file("fuzz-image-stb-jpeg-dht-overflow.jpg"), "not a PNG or JPEG image"},
        {[] {
             auto b = corpus_file("seed-gradient.jpg");
             // Half the file keeps a valid start, so it gets past the check for the image type and
             // fails inside the JPEG decoder.
             b.resize(b.size() / 2);
             return b;
         }(),
         "broken JPEG ("},
        {png_claiming(16385, 1), "16385 x 1 pixels, more than the 16384 x 16384 or 67108864 pixels allowed"},
        {png_claiming(16384, 16384), "16384 x 16384 pixels, more than"},
        // Within the pixel bound, but with its chain more than one image may take.
        {png_claiming(16384, 4096), "16384 x 4096 pixels would take 341 MiB, more than the 256 MiB one image may"},
        {{0x47, 0x49, 0x46, 0x38}, "not a PNG or JPEG image"},
    };
    for (const auto& [bytes, reason] : bad) {
        auto t = decode_image(bytes, {});
        ASSERT_FALSE(t) << reason;
        EXPECT_NE(t.error().message().find(reason), std::string::npos) << t.error().message();
    }
    for (const char* name : {"seed-gradient.jpg", "seed-progressive.jpg", "seed-glow.png"}) {
        auto t = decode_image(corpus_file(name), {});
        ASSERT_TRUE(t) << name << ": " << t.error().message();
        EXPECT_EQ(t->rgba.size(), chain_texels(*t) * 4) << name;
    }
    auto jpg = decode_image(corpus_file("seed-gradient.jpg"), {});
    EXPECT_EQ(jpg->width, 8u);
    EXPECT_EQ(jpg->height, 6u);
    EXPECT_EQ(texel(*jpg, 0, 0) >> 24, 255u);  // opaque
}

// All decoded images together: a decode takes its share (the image with its
// chain) before it allocates, is refused while the others hold the rest, and
// a dropped image gives its share back. Nothing else of this process holds
// a decoded image.
TEST(Images, DecodedImagesTogetherStayWithinOneBudget) {
    const auto glow = corpus_file("seed-glow.png");
    auto kept = decode_image(glow, {});
    ASSERT_TRUE(kept) << kept.error().message();
    // Exactly the rest of the budget is free: the share was the image's size.
    auto rest = hold_image_bytes(kMaxHeldImageBytes - kept->rgba.size());
    ASSERT_TRUE(rest) << rest.error().message();
    auto refused = decode_image(glow, {});
    ASSERT_FALSE(refused);
    EXPECT_NE(fmt::format("{:#}", refused.error()).find("the images held already take 1024 of the 1024 MiB all images may"),
              std::string::npos)
        << fmt::format("{:#}", refused.error());
    // Frees the held bytes while the first image stays alive, so the next decode has room again.
    rest->reset();
    EXPECT_TRUE(decode_image(glow, {}));
    // Assigning an error destroys the image held in the result, and its share goes with it. Taking
    // the full budget afterwards can succeed only if nothing at all is still counted.
    kept = std::unexpected(Error("dropped"));
    EXPECT_TRUE(hold_image_bytes(kMaxHeldImageBytes)) << "every share given back";
}

}  // namespace
