#pragma once
// Events of one type, buffered in two halves: events sent this frame and the
// frame before stay readable, so a reader that runs once a frame sees every
// event once wherever it runs in the frame. Each reader keeps its own cursor.
#include <cstdint>
#include <span>
#include <vector>

namespace whorl {

template <class E>
class Events {
public:
    void send(E event) {
        current_.push_back(std::move(event));
        ++sent_;
    }
    // Swaps the halves, dropping the events of two updates ago. Runs once per frame.
    void update() {
        previous_ = std::move(current_);
        current_.clear();
        previous_start_ = current_start_;
        current_start_ = sent_;
    }
    // Drops every buffered event.
    void clear() {
        previous_.clear();
        current_.clear();
        previous_start_ = current_start_ = sent_;
    }
    std::uint64_t sent() const { return sent_; }
    bool empty() const { return previous_.empty() && current_.empty(); }
    std::size_t size() const { return previous_.size() + current_.size(); }

    // Calls `f` for each event numbered `cursor` or later, then moves the cursor
    // past them. Events that were dropped before the reader saw them are skipped.
    template <class F>
    void read_from(std::uint64_t& cursor, F&& f) const {
        if (cursor < previous_start_) cursor = previous_start_;
        for (std::uint64_t i = cursor - previous_start_; i < previous_.size(); ++i) f(previous_[i]);
        std::uint64_t from = cursor > current_start_ ? cursor - current_start_ : 0;
        for (std::uint64_t i = from; i < current_.size(); ++i) f(current_[i]);
        cursor = sent_;
    }
    // The events a new reader would see, oldest first.
    std::vector<E> snapshot() const {
        std::vector<E> out(previous_);
        out.insert(out.end(), current_.begin(), current_.end());
        return out;
    }

private:
    std::vector<E> previous_;
    std::vector<E> current_;
    std::uint64_t previous_start_ = 0;  // number of the first event in previous_
    std::uint64_t current_start_ = 0;   // number of the first event in current_
    std::uint64_t sent_ = 0;
};

}  // namespace whorl
