#pragma once

// Error values: a message plus an optional chain of the errors that caused it.
//
// Functions that can fail return `Result<T>`; a caller that adds meaning wraps
// the failure with `context`, keeping the original as the cause:
//
//   auto text = context(read_file(path), fmt::format("reading {}", path));
//
// `fmt::format("{}", e)` prints the outermost message only; `"{:#}"` prints the
// whole chain, "reading a.json: parsing: expected ',' at 3:14".

#include <fmt/core.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace whorl {

class Error {
public:
    explicit Error(std::string message);
    // Wraps `cause` under `message`.
    Error(std::string message, Error cause);

    const std::string& message() const noexcept { return message_; }
    // The error this one wraps; nullptr at the end of the chain.
    const Error* cause() const noexcept { return cause_.get(); }
    // The innermost error of the chain (this one when there is no cause).
    const Error& root_cause() const noexcept;

    // A new error with `message` on top and this error as its cause.
    Error context(std::string message) &&;
    Error context(std::string message) const&;

    // "message: cause: cause of cause" (the "{:#}" form).
    std::string chain() const;

private:
    std::string message_;
    // Causes are immutable once wrapped, so copies of an error share them and a
    // copy costs one message copy and one reference count increment.
    std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;

// Passes a success through unchanged; wraps a failure under `message`.
template <class T>
Result<T> context(Result<T> r, std::string_view message) {
    if (r.has_value()) return r;
    return std::unexpected(std::move(r).error().context(std::string(message)));
}

// As `context`, but builds the message only on failure, for messages that cost
// a format: `with_context(parse(text), [&] { return fmt::format("parsing {}", path); })`.
template <class T, class F>
requires std::is_invocable_v<F&> Result<T> with_context(Result<T> r, F&& make_message) {
    if (r.has_value()) return r;
    return std::unexpected(std::move(r).error().context(std::string(make_message())));
}

}  // namespace whorl

template <>
struct fmt::formatter<whorl::Error> {
    bool alternate = false;

    constexpr auto parse(fmt::format_parse_context& ctx) -> decltype(ctx.begin()) {
        auto it = ctx.begin();
        if (it != ctx.end() && *it == '#') {
            alternate = true;
            ++it;
        }
        if (it != ctx.end() && *it != '}')
            ctx.on_error("invalid format for whorl::Error: use {} or {:#}");
        return it;
    }

    template <class FormatContext>
    auto format(const whorl::Error& e, FormatContext& ctx) const -> decltype(ctx.out()) {
        auto out = ctx.out();
        for (const whorl::Error* p = &e; p != nullptr; p = alternate ? p->cause() : nullptr) {
            if (p != &e) out = fmt::format_to(out, ": ");
            out = fmt::format_to(out, "{}", p->message());
        }
        return out;
    }
};
