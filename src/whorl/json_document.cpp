#include "whorl/json_document.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace whorl::json {

Result<Document> parse_document(std::string_view text) {
    Reader r{text};
    Document root;
    // Arrays and objects still being filled, innermost last. Iterative, like
    // the reader's own skipping, so no nesting the reader accepts can exhaust
    // the stack. A pointer stays valid while it is on the stack: only the
    // innermost container grows, and its parent is not touched meanwhile.
    std::vector<Document*> open;

    // Reads the next value into `slot`; an array or object is left open.
    const auto read_into = [&](Document& slot) -> Result<void> {
        auto kind = r.peek();
        if (!kind) return std::unexpected(std::move(kind).error());
        switch (*kind) {
            case Kind::Null:
                if (auto ok = r.read_null(); !ok) return ok;
                slot = nullptr;
                return {};
            case Kind::Bool: {
                auto b = r.read_bool();
                if (!b) return std::unexpected(std::move(b).error());
                slot = *b;
                return {};
            }
            case Kind::Number: {
                auto n = r.read_number();
                if (!n) return std::unexpected(std::move(n).error());
                switch (n->type) {
                    case Number::Type::Unsigned:
                        slot = n->u;
                        break;
                    case Number::Type::Signed:
                        slot = n->i;
                        break;
                    case Number::Type::Floating:
                        slot = n->f;
                        break;
                }
                return {};
            }
            case Kind::String: {
                auto s = r.read_string();
                if (!s) return std::unexpected(std::move(s).error());
                slot = std::string(*s);
                return {};
            }
            case Kind::Array:
                if (auto ok = r.begin_array(); !ok) return ok;
                slot = Document::array();
                open.push_back(&slot);
                return {};
            case Kind::Object:
                if (auto ok = r.begin_object(); !ok) return ok;
                slot = Document::object();
                open.push_back(&slot);
                return {};
        }
        return {};
    };

    if (auto ok = read_into(root); !ok) return std::unexpected(std::move(ok).error());
    while (!open.empty()) {
        Document& top = *open.back();
        if (top.is_array()) {
            auto more = r.next_element();
            if (!more) return std::unexpected(std::move(more).error());
            if (!*more) {
                open.pop_back();
                continue;
            }
            top.push_back(nullptr);
            if (auto ok = read_into(top.back()); !ok) return std::unexpected(std::move(ok).error());
        } else {
            auto key = r.next_key();
            if (!key) return std::unexpected(std::move(key).error());
            if (!key->has_value()) {
                open.pop_back();
                continue;
            }
            // The key is copied before the value is read: the value may reuse the
            // reader's scratch buffer that the key's view points into.
            Document& slot = top[std::string(**key)];
            if (auto ok = read_into(slot); !ok) return std::unexpected(std::move(ok).error());
        }
    }
    if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok).error());
    return root;
}

}  // namespace whorl::json
