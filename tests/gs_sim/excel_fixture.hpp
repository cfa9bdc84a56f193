#pragma once
// Helpers for the configuration row tests: read a record from text, get the
// message of a failed read, and derive a record's array form from its object
// form (element i taken from the object's key i) so that one fixture checks
// both forms.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "gs_sim/config/config_record.hpp"
#include "whorl/json_document.hpp"

namespace gs_sim::excel_test {

template <class T>
T read_ok(std::string_view text) {
    auto v = config::read_text<T>(text);
    EXPECT_TRUE(v) << text << "\n" << (v ? std::string() : v.error().text());
    return v ? *std::move(v) : T{};
}

// The failure's message without its position, or "(read)" when it read.
template <class T>
std::string read_error(std::string_view text) {
    auto v = config::read_text<T>(text);
    if (v) return "(read)";
    return v.error().message;
}

// "a,b,c": the record's keys in declaration order.
template <class T>
std::string keys_of() {
    std::string out;
    for (const auto& field : config::schema_of<T>().fields) {
        if (!out.empty()) out += ',';
        out += field.key;
    }
    return out;
}

// The array form of a record given as an object: one element per field in
// declaration order, absent keys as the field's written default.
template <class T>
std::string array_form(std::string_view object_text) {
    auto doc = whorl::json::parse_document(object_text);
    EXPECT_TRUE(doc) << object_text;
    if (!doc) return "[]";
    whorl::json::Writer w{whorl::json::Writer::Style::Compact};
    config::write<T>(w, T{});
    auto defaults = whorl::json::parse_document(w.text());
    std::string out = "[";
    const auto& schema = config::schema_of<T>();
    for (std::size_t i = 0; i < schema.size(); ++i) {
        const std::string key(schema.fields[i].key);
        if (i != 0) out += ",";
        out += doc->contains(key) ? doc->at(key).dump() : defaults->at(key).dump();
    }
    return out + "]";
}

// Reads `object_text` in both forms and checks each against `expected`, and
// that the record written back reads as the same record.
template <class T>
void expect_both_forms(std::string_view object_text, const T& expected) {
    EXPECT_EQ(read_ok<T>(object_text), expected) << object_text;
    const std::string array = array_form<T>(object_text);
    EXPECT_EQ(read_ok<T>(array), expected) << array;
    whorl::json::Writer w{whorl::json::Writer::Style::Compact};
    config::write<T>(w, expected);
    EXPECT_EQ(read_ok<T>(w.text()), expected) << w.text();
}

}  // namespace gs_sim::excel_test
