/*
 * Converts a Profile to JSON text and builds it back from a parsed document. Both directions nest
 * the same way: profile, inventory, bag entry or worn slot, item instance, item, affix, affix
 * source. The key tables at the top are shared by the writers and the readers, so a key is renamed
 * in one place, but its position has a meaning in both. The nested records go through
 * read_document_record, while the profile itself has its own loop, because some of its fields may
 * be absent. Readers hand the first failure up through every level, so a caller gets a complete
 * value or an error.
 */
#include "gs_sim/items/profile_format.hpp"

#include <fmt/core.h>

#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

#include "gs_sim/config/config_record.hpp"
#include "gs_sim/config/config_save.hpp"

namespace gs_sim {

using whorl::json::Document;
using whorl::json::Error;
using whorl::json::Result;
using whorl::json::Writer;

namespace {

// ---------------------------------------------------------------- keys

// The profile's keys in field order, each spelled once: the reader matches
// them, the writer writes them.
#define GS_PROFILE_KEYS_(K)        \
    K(kVersion, "version")         \
    K(kCareer, "career")           \
    K(kGold, "gold")               \
    K(kCharacter, "character")     \
    K(kStash, "stash")             \
    K(kRuns, "runs")               \
    K(kExtractions, "extractions") \
    K(kDeaths, "deaths")           \
    K(kSkills, "skills")           \
    K(kMap, "map")                 \
    K(kLevel, "level")             \
    K(kExp, "exp")

// The enumerators and the descriptors below come from the same list, so an enumerator's value is
// the index of its key: kVersion is 0 and kExp is 11. A new key needs a line in the list, a case
// in profile_from_json and a write in profile_to_json.
#define GS_PROFILE_FIELD_ENUM_(name, key) name,
enum ProfileField : std::size_t { GS_PROFILE_KEYS_(GS_PROFILE_FIELD_ENUM_) };
#undef GS_PROFILE_FIELD_ENUM_

// Only the key is filled in, because the values are read by the switch in profile_from_json and
// not through the descriptors.
#define GS_PROFILE_FIELD_DESC_(name, key) {key, nullptr, nullptr},
constexpr config::FieldDesc kProfileFields[] = {GS_PROFILE_KEYS_(GS_PROFILE_FIELD_DESC_)};
#undef GS_PROFILE_FIELD_DESC_
#undef GS_PROFILE_KEYS_

// The count in the header also serves as the "no such key" result of profile_match_field. If it
// differed from the length of the list, a real field could be taken for an unknown key.
static_assert(std::size(kProfileFields) == kProfileFieldCount);
constexpr auto kProfileIndex = config::make_key_index(kProfileFields);
// Used here to match keys. Which keys are dropped and which must be present is decided in
// profile_from_json itself.
constexpr config::RecordSchema kProfileSchema{
    "Profile",      "struct Profile",        config::UnknownKeys::Skip,  config::Absent::Default,
    kProfileFields, kProfileIndex.by_length, kProfileIndex.length_start,
};

constexpr std::string_view key_of(ProfileField field) { return kProfileFields[field].key; }

// The keys of the records inside the profile, in field order; the reader
// takes a key's position as the field's.
constexpr std::array<std::string_view, 4> kAffixKeys{"attribute", "kind", "value", "source"};
// The writers pick these keys by number and the readers switch on the same numbers, so a change of
// order has to be made in the table, the writer and the reader together. It also changes the
// meaning of records stored as arrays.
constexpr std::array<std::string_view, 3> kItemKeys{"item_id", "rarity", "affixes"};
constexpr std::array<std::string_view, 3> kItemInstanceKeys{"uid", "item", "count"};
constexpr std::array<std::string_view, 3> kBagEntryKeys{"item", "x", "y"};
constexpr std::array<std::string_view, 4> kInventoryKeys{"cols", "rows", "bag", "worn"};

// ---------------------------------------------------------------- values

Error fail(std::string message) { return Error::plain(std::move(message)); }

// Has a name for just these five types. read_int asks for it in a constant expression, so using
// read_int with another type fails to compile.
template <class T>
constexpr std::string_view int_name() {
    if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
    if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
    if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
    if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
    if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
}

// A JSON integer within T's range. Whole doubles (1.0) and digit strings are
// not integers.
template <class T>
Result<T> read_int(const Document& v) {
    constexpr std::string_view name = int_name<T>();
    auto out_of_range = [&](auto number) {
        return std::unexpected(
            fail(fmt::format("invalid value: integer `{}`, expected {}", number, name)));
    };
    // The unsigned case comes first because a value above the signed 64-bit maximum, which a u64
    // field such as gold may hold, doesn't fit the signed path below. For a u8 field, 300 is
    // compared with 255 at full width and refused, so the narrowing cast can't wrap.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return out_of_range(u);
        return static_cast<T>(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        // Catches a negative number for an unsigned field, for example -1 for a count, which the
        // cast at the end would turn into a large positive one.
        if (i < 0 && std::is_unsigned_v<T>) return out_of_range(i);
        // Compiled for signed types only, so the comparison with the lower limit never mixes
        // signed and unsigned operands.
        if constexpr (std::is_signed_v<T>) {
            if (i < std::numeric_limits<T>::min()) return out_of_range(i);
        }
        // The test for i > 0 has to come before the cast: a negative i converted to unsigned would
        // be huge and would be refused even where T is signed and can hold it.
        if (i > 0 && static_cast<std::uint64_t>(i) >
                         static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            return out_of_range(i);
        }
        return static_cast<T>(i);
    }
    return std::unexpected(config::invalid_document_type(v, name));
}

// Takes whole numbers as well, so an affix value stored as 5 reads as 5.0.
Result<double> read_f64(const Document& v) {
    if (v.is_number()) return v.get<double>();
    return std::unexpected(config::invalid_document_type(v, "f64"));
}

Result<std::string> read_string(const Document& v) {
    if (v.is_string()) return v.get<std::string>();
    return std::unexpected(config::invalid_document_type(v, "a string"));
}

// A value written into a saved file must read back, or the whole profile
// would be refused on the next start: non-finite numbers are stored as the
// nearest finite ones (NaN as 0).
double storable(double v) {
    if (std::isnan(v)) return 0.0;
    if (std::isinf(v))
        return v > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
    return v;
}

// ---------------------------------------------------------------- records

// Reads a record of N fields from an object (keys in byte order, unknown keys
// dropped, the first failing value ending the read, then the first missing
// required field in declaration order) or from an array of its fields.
// `read_field(record, index, value)` reads one field.
template <class T, std::size_t N, class ReadField>
Result<T> read_document_record(const Document& v, std::string_view name,
                               const std::array<std::string_view, N>& keys,
                               ReadField&& read_field) {
    // Starts from the type's defaults, but none of the N keyed fields keeps its default on
    // success: a missing one is an error in both forms.
    T record;
    if (v.is_object()) {
        std::array<bool, N> seen{};
        for (const auto& [key, value] : v.get_ref<const Document::object_t&>()) {
            // N stands for "no match" and is never a valid position, so read_field only gets
            // indexes below N. That is why the last field can be the default case in the switches
            // of the callers.
            std::size_t index = N;
            for (std::size_t i = 0; i < N; ++i) {
                if (keys[i] == key) {
                    index = i;
                    break;
                }
            }
            if (index == N) continue;
            seen[index] = true;
            if (auto r = read_field(record, index, value); !r) return std::unexpected(r.error());
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i]) return std::unexpected(fail(fmt::format("missing field `{}`", keys[i])));
        }
        return record;
    }
    if (v.is_array()) {
        // Fields are read as they come, so a bad value in a short array is reported before the
        // missing length. An array of two for a BagEntry reads item and x, then fails at i = 2
        // with "invalid length 2, expected struct BagEntry with 3 elements".
        for (std::size_t i = 0; i < N; ++i) {
            if (i >= v.size()) {
                return std::unexpected(fail(fmt::format(
                    "invalid length {}, expected struct {} with {} elements", i, name, N)));
            }
            if (auto r = read_field(record, i, v[i]); !r) return std::unexpected(r.error());
        }
        // Surplus elements are looked for after the N fields have been read, so a bad value among
        // those is the error reported. The message gives the full length of the array.
        if (v.size() > N) {
            return std::unexpected(
                fail(fmt::format("invalid length {}, expected fewer elements in array", v.size())));
        }
        return record;
    }
    return std::unexpected(config::invalid_document_type(v, fmt::format("struct {}", name)));
}

// Stores a read value into `out`, or hands the failure on.
template <class T, class U>
Result<void> store(T& out, Result<U> read) {
    // T and U may differ, which lets a plain value go into an optional field such as the career.
    // On failure `out` keeps what it held.
    if (!read) return std::unexpected(std::move(read).error());
    out = std::move(*read);
    return {};
}

// Writes an object keyed by slot name, the form worn_items_read turns back into slots. The name
// has to be known before the key is written, since a key with no value after it would break the
// object.
void write_worn(Writer& w, const WornItems& worn) {
    w.begin_object();
    for (const auto& [slot, item] : worn) {
        // A slot without a constant name cannot be written as a key the
        // reader accepts; the program only fills named slots.
        const auto name = slot.name();
        if (!name) continue;
        w.key(*name);
        profile_write_item_instance(w, item);
    }
    w.end_object();
}

}  // namespace

std::size_t profile_match_field(std::string_view key) noexcept {
    return config::match_field(kProfileSchema, key);
}

// ---------------------------------------------------------------- writing

void profile_write_item(Writer& w, const Item& item) {
    w.begin_object();
    w.member(kItemKeys[0], item.item_id);
    w.key(kItemKeys[1]);
    write_en_item_rarity(w, item.rarity);
    w.key(kItemKeys[2]).begin_array();
    for (const Affix& a : item.affixes) {
        w.begin_object();
        w.member(kAffixKeys[0], a.attribute);
        w.key(kAffixKeys[1]);
        write_en_battle_affix_type(w, a.kind);
        w.member(kAffixKeys[2], storable(a.value));
        w.key(kAffixKeys[3]);
        // The source takes two shapes: a plain string for the kinds without data, and an object
        // with a single key for a pool, so pool 7 becomes {"Pool": 7}. affix_source_read must
        // accept each shape written here.
        switch (a.source.kind) {
            case AffixSource::Kind::Fixed:
                w.value("Fixed");
                break;
            case AffixSource::Kind::MinorFallback:
                w.value("MinorFallback");
                break;
            case AffixSource::Kind::Pool:
                w.begin_object().member("Pool", a.source.pool).end_object();
                break;
        }
        w.end_object();
    }
    w.end_array();
    w.end_object();
}

void profile_write_item_instance(Writer& w, const ItemInstance& item) {
    w.begin_object();
    w.member(kItemInstanceKeys[0], item.uid);
    w.key(kItemInstanceKeys[1]);
    profile_write_item(w, item.item);
    w.member(kItemInstanceKeys[2], item.count);
    w.end_object();
}

void profile_write_bag_entry(Writer& w, const BagEntry& entry) {
    w.begin_object();
    w.key(kBagEntryKeys[0]);
    profile_write_item_instance(w, entry.item);
    w.member(kBagEntryKeys[1], entry.x);
    w.member(kBagEntryKeys[2], entry.y);
    w.end_object();
}

void profile_write_inventory(Writer& w, const Inventory& inventory) {
    w.begin_object();
    w.member(kInventoryKeys[0], inventory.cols);
    w.member(kInventoryKeys[1], inventory.rows);
    w.key(kInventoryKeys[2]).begin_array();
    for (const BagEntry& e : inventory.bag) profile_write_bag_entry(w, e);
    w.end_array();
    w.key(kInventoryKeys[3]);
    write_worn(w, inventory.worn);
    w.end_object();
}

// Writes the key first and then exactly one value on either path, as the object being written
// requires. It must be called while the profile object is open.
void profile_write_skills_field(Writer& w, const std::optional<SkillPair>& skills) {
    w.key(key_of(kSkills));
    // A missing loadout and a kind without a name both end up as an empty name, so the one test
    // below covers both. One unnamed skill is enough to drop the pair.
    const auto first = skills ? skill_kind_variant_name(skills->first) : std::nullopt;
    const auto second = skills ? skill_kind_variant_name(skills->second) : std::nullopt;
    // A kind without a name would make the file unreadable: it is saved as
    // no loadout instead.
    if (!first || !second) {
        w.null();
        return;
    }
    w.begin_array().value(*first).value(*second).end_array();
}

// No map is written as null, not left out. profile_from_json reads null back as no map, so the two
// states stay distinct from an empty name.
void profile_write_map_field(Writer& w, const std::optional<std::string>& map) {
    w.key(key_of(kMap));
    if (map) {
        w.value(*map);
    } else {
        w.null();
    }
}

// The members are written by hand in the order of the key list. All of them are always written,
// null included, so the result has every field that profile_from_json requires.
std::string profile_to_json(const Profile& p) {
    Writer w;
    w.begin_object();
    w.member(key_of(kVersion), p.version);
    w.key(key_of(kCareer));
    if (p.career) {
        write_en_role_career_type(w, *p.career);
    } else {
        w.null();
    }
    w.member(key_of(kGold), p.gold);
    w.key(key_of(kCharacter));
    profile_write_inventory(w, p.character);
    w.key(key_of(kStash));
    profile_write_inventory(w, p.stash);
    w.member(key_of(kRuns), p.runs);
    w.member(key_of(kExtractions), p.extractions);
    w.member(key_of(kDeaths), p.deaths);
    profile_write_skills_field(w, p.skills);
    profile_write_map_field(w, p.map);
    w.member(key_of(kLevel), p.level);
    w.member(key_of(kExp), p.exp);
    w.end_object();
    // Takes the text out of the writer, which must not be used afterwards.
    return std::move(w).take();
}

// ---------------------------------------------------------------- reading

Result<AffixSource> affix_source_read(const Document& v) {
    // Accepts a bare name or an object with one key. "Fixed" and {"Fixed": null} give the same
    // source, while a pool needs the object form because its id is the content.
    constexpr std::string_view kVariants = "`Fixed`, `Pool`, `MinorFallback`";
    auto unknown = [&](const std::string& name) {
        return std::unexpected(
            fail(fmt::format("unknown variant `{}`, expected one of {}", name, kVariants)));
    };
    if (v.is_string()) {
        const auto& name = v.get_ref<const std::string&>();
        if (name == "Fixed") return AffixSource::fixed();
        if (name == "MinorFallback") return AffixSource::minor_fallback();
        // The name is known but has no pool id with it, so it gets its own message instead of
        // "unknown variant".
        if (name == "Pool")
            return std::unexpected(fail("invalid type: unit variant, expected newtype variant"));
        return unknown(name);
    }
    if (v.is_object()) {
        // This check also makes the begin() below valid, because an empty object has no first
        // entry to refer to.
        if (v.size() != 1)
            return std::unexpected(fail("invalid value: map, expected map with a single key"));
        const auto& [name, content] = *v.get_ref<const Document::object_t&>().begin();
        if (name == "Pool") {
            auto id = read_int<std::int32_t>(content);
            if (!id) return std::unexpected(std::move(id).error());
            return AffixSource::from_pool(*id);
        }
        // The name is judged before its content, so an unknown name is reported even when the
        // content is wrong too. The known names without data allow nothing but null.
        if (name != "Fixed" && name != "MinorFallback") return unknown(name);
        if (!content.is_null())
            return std::unexpected(config::invalid_document_type(content, "unit"));
        return name == "Fixed" ? AffixSource::fixed() : AffixSource::minor_fallback();
    }
    return std::unexpected(config::invalid_document_type(v, "string or map"));
}

// Despite its name it takes an array as well, in the order attribute, kind, value, source. The
// default case is the source, the last of the four keys.
Result<Affix> affix_read_map(const Document& v) {
    return read_document_record<Affix>(
        v, "Affix", kAffixKeys, [](Affix& a, std::size_t i, const Document& f) -> Result<void> {
            switch (i) {
                case 0:
                    return store(a.attribute, read_string(f));
                case 1:
                    return store(a.kind, en_battle_affix_type_from_value(f));
                case 2:
                    return store(a.value, read_f64(f));
                default:
                    return store(a.source, affix_source_read(f));
            }
        });
}

// The affix list is read inside the item, so one bad affix fails the item and, through it, the
// whole profile.
Result<Item> item_read(const Document& v) {
    return read_document_record<Item>(
        v, "Item", kItemKeys, [](Item& item, std::size_t i, const Document& f) -> Result<void> {
            switch (i) {
                case 0:
                    return store(item.item_id, read_int<std::int32_t>(f));
                case 1:
                    return store(item.rarity, en_item_rarity_from_value(f));
                default:
                    return store(item.affixes, profile_read_affixes(f));
            }
        });
}

// The integer types here are the ranges a file may use: a count of 70000 is refused because it
// doesn't fit 16 bits, and isn't cut down to fit.
Result<ItemInstance> item_instance_read(const Document& v) {
    return read_document_record<ItemInstance>(
        v, "ItemInstance", kItemInstanceKeys,
        [](ItemInstance& item, std::size_t i, const Document& f) -> Result<void> {
            switch (i) {
                case 0:
                    return store(item.uid, read_int<std::uint32_t>(f));
                case 1:
                    return store(item.item, item_read(f));
                default:
                    return store(item.count, read_int<std::uint16_t>(f));
            }
        });
}

Result<BagEntry> bag_entry_read_map(const Document& v) {
    return read_document_record<BagEntry>(
        v, "BagEntry", kBagEntryKeys,
        [](BagEntry& e, std::size_t i, const Document& f) -> Result<void> {
            switch (i) {
                case 0:
                    return store(e.item, item_instance_read(f));
                case 1:
                    return store(e.x, read_int<std::uint8_t>(f));
                default:
                    return store(e.y, read_int<std::uint8_t>(f));
            }
        });
}

// Keys are data here and not field names, so an unknown one is an error and isn't dropped as in
// the records. Dropping it would lose the worn item without a word.
Result<WornItems> worn_items_read(const Document& v) {
    if (!v.is_object()) return std::unexpected(config::invalid_document_type(v, "a map"));
    WornItems worn;
    for (const auto& [key, value] : v.get_ref<const Document::object_t&>()) {
        const auto slot = en_item_wearing_part_from_name(key);
        if (!slot) return std::unexpected(fail(fmt::format("unknown EnItemWearingPart `{}`", key)));
        auto item = item_instance_read(value);
        if (!item) return std::unexpected(std::move(item).error());
        worn.insert_or_assign(*slot, std::move(*item));
    }
    return worn;
}

// The bag and the worn items go back through the list and map readers, which closes the nesting.
// Both must be present, though either may be empty.
Result<Inventory> inventory_read(const Document& v) {
    return read_document_record<Inventory>(
        v, "Inventory", kInventoryKeys,
        [](Inventory& inv, std::size_t i, const Document& f) -> Result<void> {
            switch (i) {
                case 0:
                    return store(inv.cols, read_int<std::uint8_t>(f));
                case 1:
                    return store(inv.rows, read_int<std::uint8_t>(f));
                case 2:
                    return store(inv.bag, profile_read_bag_entries(f));
                default:
                    return store(inv.worn, worn_items_read(f));
            }
        });
}

Result<std::vector<Affix>> profile_read_affixes(const Document& array) {
    return config::read_document_list<Affix>(array, affix_read_map);
}

Result<std::vector<BagEntry>> profile_read_bag_entries(const Document& array) {
    return config::read_document_list<BagEntry>(array, bag_entry_read_map);
}

// Unlike the nested records, the profile is accepted as an object only. A bad value ends the read
// at once, so it is reported ahead of any missing field.
Result<Profile> profile_from_json(const Document& document) {
    if (!document.is_object())
        return std::unexpected(config::invalid_document_type(document, "struct Profile"));
    Profile p;
    std::array<bool, kProfileFieldCount> seen{};
    for (const auto& [key, value] : document.get_ref<const Document::object_t&>()) {
        const std::size_t field = profile_match_field(key);
        if (field == kProfileFieldCount) continue;  // written by another version: dropped
        seen[field] = true;
        // A default result means success, so the cases that don't call store, such as a null
        // career, pass the check after the switch.
        Result<void> read;
        switch (field) {
            case kVersion:
                read = store(p.version, read_int<std::uint32_t>(value));
                break;
            case kCareer:
                if (value.is_null()) {
                    p.career.reset();
                } else {
                    read = store(p.career, en_role_career_type_from_value(value));
                }
                break;
            case kGold:
                read = store(p.gold, read_int<std::uint64_t>(value));
                break;
            case kCharacter:
                read = store(p.character, inventory_read(value));
                break;
            case kStash:
                read = store(p.stash, inventory_read(value));
                break;
            case kRuns:
                read = store(p.runs, read_int<std::uint32_t>(value));
                break;
            case kExtractions:
                read = store(p.extractions, read_int<std::uint32_t>(value));
                break;
            case kDeaths:
                read = store(p.deaths, read_int<std::uint32_t>(value));
                break;
            case kSkills: {
                auto skills = skill_pair_read(value);
                // Returns directly, and rebuilds the error from its message alone to fit this
                // reader's error type.
                if (!skills) return std::unexpected(fail(skills.error().message()));
                p.skills = *skills;
                break;
            }
            case kMap:
                if (value.is_null()) {
                    p.map.reset();
                } else {
                    read = store(p.map, read_string(value));
                }
                break;
            case kLevel:
                read = store(p.level, read_int<std::uint32_t>(value));
                break;
            case kExp:
                read = store(p.exp, read_int<std::uint32_t>(value));
                break;
            default:
                break;
        }
        if (!read) return std::unexpected(std::move(read).error());
    }
    // The other five fields may be absent and then keep their defaults: no career, no skills, no
    // map, level 1 and 0 exp. The list is in field order, so a file lacking both gold and runs is
    // reported as missing gold.
    for (const std::size_t required :
         {kVersion, kGold, kCharacter, kStash, kRuns, kExtractions, kDeaths}) {
        if (!seen[required]) {
            return std::unexpected(
                fail(fmt::format("missing field `{}`", kProfileFields[required].key)));
        }
    }
    return p;
}

}  // namespace gs_sim
