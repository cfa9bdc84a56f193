/*
 * Converts skill kinds to and from their stored names by position in one name table, so the
 * table's order must match the numeric values of the kinds. Reading is layered: the pair reader
 * calls the value reader for each element, which hands a name and its optional content to the
 * unit-variant reader. Errors travel up unchanged, and the first one met ends the read.
 */
#include "gs_sim/readers/skill_kind.hpp"

#include <fmt/core.h>

#include "gs_sim/config/config_save.hpp"

namespace gs_sim {

namespace {

whorl::Error invalid_type(const Json& v, std::string_view expected) {
    return whorl::Error(config::invalid_document_type(v, expected).message);
}

}  // namespace

std::optional<std::string_view> skill_kind_variant_name(SkillKind kind) {
    if (kind >= kSkillKindNames.size()) return std::nullopt;
    return kSkillKindNames[kind];
}

whorl::Result<SkillKind> skill_kind_variant_index(std::string_view name) {
    for (std::size_t i = 0; i < kSkillKindNames.size(); ++i) {
        if (kSkillKindNames[i] == name) return static_cast<SkillKind>(i);
    }
    std::string all;
    for (auto n : kSkillKindNames) all += fmt::format("{}`{}`", all.empty() ? "" : ", ", n);
    return std::unexpected(
        whorl::Error(fmt::format("unknown variant `{}`, expected one of {}", name, all)));
}

// The name is checked before the content, so an unknown name with bad content reports the name.
// {"Charge": null} reads like "Charge", while {"Charge": 1} fails.
whorl::Result<SkillKind> skill_kind_read_unit_variant(std::string_view name, const Json* content) {
    auto kind = skill_kind_variant_index(name);
    if (!kind) return kind;
    if (content != nullptr && !content->is_null())
        return std::unexpected(invalid_type(*content, "unit"));
    return kind;
}

whorl::Result<SkillKind> skill_kind_read_value(const Json& v) {
    if (v.is_string()) return skill_kind_read_unit_variant(v.get_ref<const std::string&>());
    if (v.is_object()) {
        // This check must come before `begin()` is dereferenced, as an empty object has no first
        // entry.
        if (v.size() != 1)
            return std::unexpected(
                whorl::Error("invalid value: map, expected map with a single key"));
        const auto it = v.begin();
        return skill_kind_read_unit_variant(it.key(), &it.value());
    }
    return std::unexpected(invalid_type(v, "string or map"));
}

whorl::Result<std::optional<SkillPair>> skill_pair_read(const Json& v) {
    // A stored null is a successful read of no pair, which callers must tell apart from an error.
    if (v.is_null()) return std::optional<SkillPair>{};
    if (!v.is_array()) return std::unexpected(invalid_type(v, "an array of length 2"));
    // Elements are read in order, so a bad first name is reported before a
    // missing second one.
    auto length_error = [&](std::string_view expected) {
        return std::unexpected(
            whorl::Error(fmt::format("invalid length {}, expected {}", v.size(), expected)));
    };
    if (v.empty()) return length_error("an array of length 2");
    auto a = skill_kind_read_value(v[0]);
    if (!a) return std::unexpected(a.error());
    if (v.size() < 2) return length_error("an array of length 2");
    auto b = skill_kind_read_value(v[1]);
    if (!b) return std::unexpected(b.error());
    // Surplus elements are reported only after the first two have read well.
    if (v.size() > 2) return length_error("fewer elements in array");
    return std::optional<SkillPair>{SkillPair{*a, *b}};
}

}  // namespace gs_sim
