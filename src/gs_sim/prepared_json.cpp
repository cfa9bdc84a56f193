/*
 * Reads single values and whole records from a pull reader, handing each reader error on to the
 * caller. A record is driven by a table of fields whose callbacks store the values, while the
 * presence flags tell the caller which fields it still has to default or reject.
 */
#include "gs_sim/prepared_json.hpp"

#include <fmt/core.h>

namespace gs_sim::prepared {

Res<std::string> text(Reader& r) {
    auto s = r.read_string();
    if (!s) return Fail(std::move(s).error());
    return std::string(*s);
}

Res<bool> flag(Reader& r) { return r.read_bool(); }

Res<double> wide(Reader& r) { return r.read_f64(); }

Res<float> number(Reader& r) {
    auto d = r.read_f64();
    if (!d) return Fail(std::move(d).error());
    return static_cast<float>(*d);
}

Res<void> record(Reader& r, std::span<const Field> fields, std::vector<bool>& present) {
    present.assign(fields.size(), false);
    auto kind = r.peek();
    if (!kind) return Fail(std::move(kind).error());
    if (*kind == whorl::json::Kind::Array) {
        // Taken before the array is opened, so that the length error points at its start and not
        // at the surplus element.
        const std::size_t at = r.offset();
        GS_TRY(r.begin_array());
        for (std::size_t i = 0;; ++i) {
            auto more = r.next_element();
            if (!more) return Fail(std::move(more).error());
            if (!*more) break;
            if (i >= fields.size()) {
                return Fail(r.error_at(
                    at, fmt::format("invalid length, expected at most {} fields", fields.size())));
            }
            GS_TRY(fields[i].read(r));
            present[i] = true;
        }
        return {};
    }
    if (*kind != whorl::json::Kind::Object) return Fail(r.type_error("a record (object or array)"));
    GS_TRY(r.begin_object());
    for (;;) {
        auto key = r.next_key();
        if (!key) return Fail(std::move(key).error());
        if (!*key) break;
        const std::string_view k = **key;
        std::size_t i = 0;
        while (i < fields.size() && fields[i].key != k) ++i;
        // The value of an unknown key must still be consumed, or the reader would not stand at the
        // next key.
        if (i == fields.size()) {
            GS_TRY(r.skip_value());
            continue;
        }
        // Checked before the callback runs, so a repeated key cannot overwrite the stored value.
        if (present[i]) return Fail(r.error(fmt::format("duplicate field `{}`", fields[i].key)));
        GS_TRY(fields[i].read(r));
        present[i] = true;
    }
    return {};
}

}  // namespace gs_sim::prepared
