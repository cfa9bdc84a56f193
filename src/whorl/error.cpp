/*
 * Builds chains of errors by moving or copying each cause into shared storage, and walks them from
 * the outermost message inward.
 */
#include "whorl/error.hpp"

namespace whorl {

Error::Error(std::string message) : message_(std::move(message)) {}

Error::Error(std::string message, Error cause)
    : message_(std::move(message)), cause_(std::make_shared<const Error>(std::move(cause))) {}

const Error& Error::root_cause() const noexcept {
    const Error* e = this;
    while (e->cause_) e = e->cause_.get();
    return *e;
}

Error Error::context(std::string message) && { return Error(std::move(message), std::move(*this)); }

// Copying this error leaves it usable and shares its deeper causes; the rvalue overload moves it
// instead.
Error Error::context(std::string message) const& { return Error(std::move(message), *this); }

std::string Error::chain() const {
    std::string out = message_;
    for (const Error* e = cause_.get(); e != nullptr; e = e->cause_.get()) {
        out += ": ";
        out += e->message_;
    }
    return out;
}

}  // namespace whorl
