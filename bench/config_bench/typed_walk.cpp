// The configuration benchmark's anchor, in units of its own (this one, the
// root record's reader; typed_walk_rows.cpp and typed_walk_rows_b.cpp, the
// rest): a reader of every record through the parser is more than one unit's
// compile.
//
// The typed walk a user of the SIMD parser writes who knows the
// tables, as json_bench's anchor is: each record's keys compared in
// declaration order, each value read by its field's type straight into the
// same records ours builds (the records and their field lists are ours; the
// reading is the parser's). Like the flat walks it checks less than our
// load: an unknown key is skipped, a repeated one read again, an absent one
// left at its default, an enum name it does not know left at the first
// constant, and integers are not checked against their field's range.
#include "config_bench/typed_walk.hpp"

#include "config_bench/typed_walk_fields.hpp"

namespace gs_sim::config_bench {

GS_BENCH_CONFIG_ROOT(GS_BENCH_DEFINE_)

ConfigTables simdjson_tables(sj::parser& parser, const simdjson::padded_string& text) {
    ConfigTables tables;
    sj::document doc = parser.iterate(text);
    sj_record(doc.get_object(), tables);
    return tables;
}

}  // namespace gs_sim::config_bench
