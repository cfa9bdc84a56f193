// The strict JSON reader: the document parser and the pull reader's skipping.
#include "fuzz_harness.hpp"
#include "whorl/json_document.hpp"
#include "whorl/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = gs_fuzz::text_of(data, size);
    (void)whorl::json::parse_document(text);
    whorl::json::Reader r(text);
    (void)r.skip_value();
    return 0;
}
