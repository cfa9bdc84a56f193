#include "gs_sim/config/config_record.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "whorl/same_bytes.hpp"

namespace gs_sim::config {
namespace {

// One bit per field: the fields whose key has been read in this object.
class SeenFields {
public:
    bool test(std::size_t i) const noexcept {
        return (words_[i / 64] & (std::uint64_t{1} << (i % 64))) != 0;
    }
    // Sets the bits of [from, to), a word at a time.
    void set_range(std::size_t from, std::size_t to) noexcept {
        while (from < to) {
            const std::size_t word = from / 64;
            const std::size_t stop = std::min(to, (word + 1) * 64);
            const std::size_t count = stop - from;
            const std::uint64_t ones =
                count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
            words_[word] |= ones << (from % 64);
            from = stop;
        }
    }
    // The first field of [from, to) already seen, or `to`.
    std::size_t first_seen(std::size_t from, std::size_t to) const noexcept {
        while (from < to) {
            const std::uint64_t bits = words_[from / 64] >> (from % 64);
            if (bits != 0) return std::min(to, from + std::countr_zero(bits));
            from = (from / 64 + 1) * 64;
        }
        return to;
    }
    bool test_and_set(std::size_t i) noexcept {
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        const bool was = (words_[i / 64] & bit) != 0;
        words_[i / 64] |= bit;
        return was;
    }

private:
    std::uint64_t words_[(kMaxFields + 63) / 64] = {};
};

// Reads a plain scalar in place into its member.
template <class T>
[[gnu::always_inline]] inline Result<void> read_in_place(Reader& r, void* record,
                                                         std::uint32_t offset) {
    auto value = read_plain_scalar<T>(r);
    if (!value) [[unlikely]]
        return std::unexpected(std::move(value).error());
    *reinterpret_cast<T*>(static_cast<char*>(record) + offset) = static_cast<T>(*value);
    return {};
}

// A null for an optional field leaves it none, as it is in the
// value-initialised record; about half the values of the cache are such nulls.
// Scalars are read here with their codecs' reads (`read_plain_scalar`, the
// digit texts' codecs), without the call through the field's reader that
// every other type takes.
[[gnu::always_inline]] inline Result<void> read_field(Reader& r, const FieldDesc& field,
                                                      void* record) {
    switch (field.kind) {
        case FieldKind::Other:
            break;
        case FieldKind::Bool:
            return read_in_place<bool>(r, record, field.offset);
        case FieldKind::I8:
            return read_in_place<std::int8_t>(r, record, field.offset);
        case FieldKind::I16:
            return read_in_place<std::int16_t>(r, record, field.offset);
        case FieldKind::I32:
            return read_in_place<std::int32_t>(r, record, field.offset);
        case FieldKind::I64:
            return read_in_place<std::int64_t>(r, record, field.offset);
        case FieldKind::U8:
            return read_in_place<std::uint8_t>(r, record, field.offset);
        case FieldKind::U16:
            return read_in_place<std::uint16_t>(r, record, field.offset);
        case FieldKind::U32:
            return read_in_place<std::uint32_t>(r, record, field.offset);
        case FieldKind::U64:
            return read_in_place<std::uint64_t>(r, record, field.offset);
        case FieldKind::F32:
            return read_in_place<float>(r, record, field.offset);
        case FieldKind::F64:
            return read_in_place<double>(r, record, field.offset);
        case FieldKind::Text: {
            auto s = config_read_string(r);
            if (!s) [[unlikely]]
                return std::unexpected(std::move(s).error());
            *reinterpret_cast<std::string*>(static_cast<char*>(record) + field.offset) =
                std::move(*s);
            return {};
        }
        case FieldKind::I64OrText:
            return Codec<I64OrText>::read(
                r, *reinterpret_cast<std::int64_t*>(static_cast<char*>(record) + field.offset));
        case FieldKind::U64OrText:
            return Codec<U64OrText>::read(
                r, *reinterpret_cast<std::uint64_t*>(static_cast<char*>(record) + field.offset));
    }
    if (field.nullable) {
        if (r.take_null()) return {};
        auto kind = r.peek();
        if (!kind) return std::unexpected(std::move(kind).error());
        if (*kind == whorl::json::Kind::Null) return r.read_null();
    }
    return field.read(r, record);
}

[[gnu::cold, gnu::noinline]] const MemberLines* make_member_lines(const RecordSchema& schema,
                                                                  unsigned indent) {
    auto* lines = new MemberLines;
    lines->ends.reserve(schema.size() + 1);
    for (const FieldDesc& field : schema.fields) {
        lines->ends.push_back(static_cast<std::uint32_t>(lines->text.size()));
        if (!field.nullable) continue;
        lines->text += ",\n";
        lines->text.append(indent, ' ');
        lines->text += '"';
        lines->text += field.key;
        lines->text += "\": null";
    }
    lines->ends.push_back(static_cast<std::uint32_t>(lines->text.size()));
    lines->run_end.resize(schema.size() + 1);
    std::size_t end = schema.size();
    lines->run_end[end] = static_cast<std::uint16_t>(end);
    for (std::size_t i = schema.size(); i-- > 0;) {
        if (!schema.fields[i].nullable) end = i;
        lines->run_end[i] = static_cast<std::uint16_t>(end);
    }
    // The slots are read 64 bytes at a time from their second byte too, so
    // the last one is followed by a block of padding.
    constexpr std::size_t kSlot = Reader::kKeyLineSlot;
    lines->keys.assign(schema.size() * kSlot + 16, '\0');
    lines->key_length.assign(schema.size(), 0);
    for (std::size_t i = 0; i < schema.size(); ++i) {
        std::string line = ",\n";
        line.append(indent, ' ');
        line += '"';
        line += schema.fields[i].key;
        line += "\": ";
        if (line.size() >= kSlot) continue;
        line.copy(lines->keys.data() + i * kSlot, line.size());
        lines->key_length[i] = static_cast<std::uint8_t>(line.size());
    }
    return lines;
}

// The lines of a record's members at an indentation, made once and kept
// for the program's life (a few kilobytes for the largest record).
[[gnu::cold, gnu::noinline]] const MemberLines& add_member_lines(
    const RecordSchema& schema, unsigned indent, std::atomic<const MemberLines*>& slot) {
    const MemberLines* made = make_member_lines(schema, indent);
    const MemberLines* expected = nullptr;
    if (!slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        // Another thread made the same lines first.
        delete made;
        return *expected;
    }
    return *made;
}

// Looked up for every object, so the common case is inline.
[[gnu::always_inline]] inline const MemberLines& member_lines(const RecordSchema& schema,
                                                              unsigned indent) {
    std::atomic<const MemberLines*>& slot = schema.member_lines->by_indent[std::min<std::size_t>(
        indent, MemberLinesByIndent::kIndents - 1)];
    if (const MemberLines* known = slot.load(std::memory_order_acquire)) [[likely]]
        return *known;
    return add_member_lines(schema, indent, slot);
}

// Whether the text from the reader's position may hold member i's line with
// a null, as the writer lays it out: its last four bytes are `null` where
// that line would end (one byte sooner before an object's first member,
// whose line has no comma). False only when the line cannot be there, so
// that present values, which an object of optional fields holds among its
// rows of nulls, take no full compare.
[[gnu::always_inline]] inline bool null_line_may_follow(const Reader& r, const MemberLines& lines,
                                                        std::size_t i) noexcept {
    const std::string_view text = r.text();
    const std::size_t end = r.offset() + (lines.ends[i + 1] - lines.ends[i]);
    if (end > text.size()) return true;
    const auto null_at = [&](std::size_t at) {
        return std::memcmp(text.data() + at, "null", 4) == 0;
    };
    return null_at(end - 4) || null_at(end - 5);
}

Result<void> read_object_form(Reader& r, const RecordSchema& schema, void* record) {
    if (auto ok = r.begin_object(); !ok) return ok;
    SeenFields seen;
    // Files are written in declaration order, so the field after the last
    // one matched is tried first; any other key is looked up by length.
    std::size_t expected = 0;
    // The lines as the writer lays them out at the indentation guessed for
    // this object's members.
    unsigned indent = r.member_indent();
    const MemberLines* lines = &member_lines(schema, indent);
    // What every member looks at, kept apart from the memory that reading a
    // value writes (which the compiler cannot tell from these), so that it
    // is not loaded again for each member.
    const FieldDesc* const fields = schema.fields.data();
    const std::size_t size = schema.size();
    const std::uint8_t* key_length = lines->key_length.data();
    const char* key_lines = lines->keys.data();
    for (;;) {
        // Nulls of optional fields, in declaration order, are taken a row at a
        // time, by comparing the text with the row as the writer lays it
        // out. A field already seen ends the row, so that the general path
        // below reports the repeat.
        if (expected < size && fields[expected].nullable &&
            null_line_may_follow(r, *lines, expected)) {
            const std::size_t from = expected;
            const std::size_t to = seen.first_seen(from, lines->run_end[from]);
            const std::size_t taken = r.take_member_lines(
                lines->text.data(), std::span(lines->ends).subspan(from, to - from + 1));
            seen.set_range(from, from + taken);
            expected = from + taken;
        }
        // The expected key is compared in place, without a scan for its end:
        // its whole line in one look where it fits a slot.
        if (expected < size &&
            (key_length[expected] != 0
                 ? r.take_key_line(key_lines + expected * Reader::kKeyLineSlot,
                                   key_length[expected])
                 : r.next_key_is(fields[expected].key))) [[likely]] {
            const std::size_t i = expected++;
            if (seen.test_and_set(i)) [[unlikely]]
                return std::unexpected(
                    r.error(fmt::format("duplicate field `{}`", fields[i].key)));
            if (auto ok = read_field(r, fields[i], record); !ok) return ok;
            continue;
        }
        auto key = r.next_key();
        if (!key) return std::unexpected(std::move(key).error());
        if (!key->has_value()) {
            if (schema.min_elements != 0) {
                const bool all = schema.absent == Absent::Fail;
                for (std::size_t i = 0; i < schema.size(); ++i) {
                    if (!seen.test(i) && (all || schema.fields[i].required)) {
                        // Positioned at the object's closing brace.
                        return std::unexpected(
                            r.error_at(r.offset() - 1,
                                       fmt::format("missing field `{}`", schema.fields[i].key)));
                    }
                }
            }
            return {};
        }
        // The first object at a level may start with another guess; the key
        // read in full has corrected it for the members after.
        if (r.member_indent() != indent) [[unlikely]] {
            indent = r.member_indent();
            lines = &member_lines(schema, indent);
            key_length = lines->key_length.data();
            key_lines = lines->keys.data();
        }
        const std::string_view text = **key;
        std::size_t i = schema.size();
        if (expected < schema.size() && schema.fields[expected].key.size() == text.size() &&
            whorl::same_bytes(schema.fields[expected].key.data(), text.data(), text.size())) {
            i = expected;
        } else {
            i = match_field(schema, text);
        }
        expected = i + 1;
        if (i == schema.size()) {
            // Checked before the value is looked at: a strict record fails on the
            // key alone. A lenient one skips the value and does not remember the
            // key, so the same unknown key may come again.
            if (schema.unknown == UnknownKeys::Fail)
                return std::unexpected(r.error(unknown_field_message(schema, text)));
            if (auto ok = r.skip_value(); !ok) return ok;
            continue;
        }
        // A repeat fails before its value is read, whatever the two values are.
        if (seen.test_and_set(i))
            return std::unexpected(r.error(fmt::format("duplicate field `{}`", text)));
        if (auto ok = read_field(r, schema.fields[i], record); !ok) return ok;
    }
}

Result<void> read_array_form(Reader& r, const RecordSchema& schema, void* record) {
    if (auto ok = r.begin_array(); !ok) return ok;
    for (std::size_t i = 0; i < schema.size(); ++i) {
        auto more = r.next_element();
        if (!more) return std::unexpected(std::move(more).error());
        if (!*more) {
            // A short array: the remaining fields keep their defaults, where they may.
            if (i >= schema.min_elements) return {};
            return std::unexpected(r.error_at(
                r.offset() - 1, fmt::format("invalid length {}, expected {} with {} elements", i,
                                            schema.expected, schema.size())));
        }
        if (auto ok = read_field(r, schema.fields[i], record); !ok) return ok;
    }
    return end_fixed_array(r, schema.size(), schema.extra);
}

}  // namespace

Result<void> close_fixed_array(Reader& r) {
    const std::string_view text = r.text();
    auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t at = r.offset();
    while (at < text.size() && is_ws(text[at])) ++at;
    if (at == text.size()) return std::unexpected(r.error_at(at, "EOF while parsing a list"));
    if (text[at] == ',') {
        std::size_t next = at + 1;
        while (next < text.size() && is_ws(text[next])) ++next;
        if (next < text.size() && text[next] == ']')
            return std::unexpected(r.error_at(next, "trailing comma"));
        return std::unexpected(r.error_at(at, "trailing characters"));
    }
    if (text[at] != ']') return std::unexpected(r.error_at(at, "trailing characters"));
    auto more = r.next_element();  // consumes the bracket
    if (!more) return std::unexpected(std::move(more).error());
    return {};
}

Result<void> end_fixed_array(Reader& r, std::size_t count, ExtraElements extra) {
    if (extra == ExtraElements::TrailingCharacters) return close_fixed_array(r);
    auto more = r.next_element();  // "trailing comma" comes from here
    if (!more) return std::unexpected(std::move(more).error());
    if (!*more) return {};
    // The length is named, so the rest is skipped (and checked) to count it.
    const std::size_t first_extra = r.offset();
    std::size_t length = count;
    while (*more) {
        if (auto ok = r.skip_value(); !ok) return ok;
        ++length;
        more = r.next_element();
        if (!more) return std::unexpected(std::move(more).error());
    }
    return std::unexpected(r.error_at(
        first_extra, fmt::format("invalid length {}, expected fewer elements in array", length)));
}

std::size_t match_field(const RecordSchema& schema, std::string_view key) noexcept {
    const std::size_t n = key.size();
    const std::size_t bucket = key_bucket(n);
    const std::size_t end = schema.length_start[bucket + 1];
    for (std::size_t at = schema.length_start[bucket]; at < end; ++at) {
        const std::size_t i = schema.by_length[at];
        const std::string_view candidate = schema.fields[i].key;
        if (candidate.size() == n && whorl::same_bytes(key.data(), candidate.data(), n)) return i;
    }
    return schema.size();
}

std::string unknown_field_message(const RecordSchema& schema, std::string_view key) {
    std::string message = fmt::format("unknown field `{}`, ", key);
    const auto& fields = schema.fields;
    switch (fields.size()) {
        case 0:
            message += "there are no fields";
            break;
        case 1:
            message += fmt::format("expected `{}`", fields[0].key);
            break;
        case 2:
            message += fmt::format("expected `{}` or `{}`", fields[0].key, fields[1].key);
            break;
        default:
            message += "expected one of ";
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (i != 0) message += ", ";
                message += fmt::format("`{}`", fields[i].key);
            }
            break;
    }
    return message;
}

Result<void> read_record(Reader& r, const RecordSchema& schema, void* record) {
    auto kind = r.peek();
    if (!kind) return std::unexpected(std::move(kind).error());
    switch (*kind) {
        case whorl::json::Kind::Object:
            return read_object_form(r, schema, record);
        case whorl::json::Kind::Array:
            return read_array_form(r, schema, record);
        default:
            break;
    }
    return std::unexpected(r.type_error(schema.expected));
}

void write_record(Writer& w, const RecordSchema& schema, const void* record, FloatForm floats) {
    w.begin_object();
    for (const FieldDesc& field : schema.fields) {
        w.key(field.key);
        field.write(w, record, floats);
    }
    w.end_object();
}

void sample_record(const RecordSchema& schema, void* record, const SampleAt& at) {
    // Every list of the record gets the same length: one to three elements.
    const auto length = static_cast<std::uint32_t>(1 + at.seed % 3);
    for (std::size_t i = 0; i < schema.size(); ++i) {
        if (schema.fields[i].sample == nullptr) continue;
        SampleAt field = sample_child(at, i);
        field.depth = at.depth + 1;
        field.length = length;
        schema.fields[i].sample(record, field);
    }
}

SampleAt sample_child(const SampleAt& at, std::size_t i) noexcept {
    // splitmix64 of the parent's seed and the position: neighbours differ.
    std::uint64_t z = at.seed + 0x9e3779b97f4a7c15ULL * (i + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return SampleAt{z ^ (z >> 31), at.depth, at.length};
}

std::int64_t sample_integer(std::uint64_t seed, std::int64_t min, std::int64_t max) noexcept {
    // A signed field sometimes holds -1, the data's "none".
    if (min < 0 && seed % 16 == 5) return -1;
    // Counts, levels and ids alike: from one to eight digits (more where the
    // type holds more), each as likely.
    static constexpr std::uint64_t kPowers[] = {
        10ULL,      100ULL,      1000ULL,      10000ULL,       100000ULL,
        1000000ULL, 10000000ULL, 100000000ULL, 10000000000ULL, 10000000000000ULL};
    const std::size_t digits = std::size(kPowers) - (max < 100000000 ? 2 : 0);
    const std::uint64_t bound = kPowers[(seed >> 8) % digits];
    const auto top = static_cast<std::uint64_t>(max);
    const std::uint64_t value = 1 + (seed >> 16) % std::min(bound - 1, top);
    return static_cast<std::int64_t>(value);
}

double sample_real(std::uint64_t seed) noexcept {
    // Two decimals, mostly below a thousand: rates, ranges and scales.
    return static_cast<double>(1 + (seed >> 8) % 100000) / 100.0;
}

std::string sample_text(std::uint64_t seed) {
    const std::uint64_t n = (seed >> 8) % 100000;
    switch (seed % 4) {
        case 0:
            return fmt::format("Sample_{}", n);
        case 1:
            return fmt::format("/Game/Data/Samples/DA_Sample_{0}.DA_Sample_{0}", n);
        case 2:
            return fmt::format("sample text {} caf\u00e9 with a \"quote\"", n);
        default:
            return fmt::format("EN_SAMPLE_KIND_{}", n);
    }
}

void Codec<U64OrText>::write(Writer& w, std::uint64_t v, FloatForm) {
    w.value(fmt::format("{}", v));
}

namespace {
std::vector<RegisteredRecord>& registry() {
    static std::vector<RegisteredRecord> records;
    return records;
}
}  // namespace

bool register_record(const RegisteredRecord& entry) {
    registry().push_back(entry);
    return true;
}

std::span<const RegisteredRecord> registered_records() { return registry(); }

}  // namespace gs_sim::config
