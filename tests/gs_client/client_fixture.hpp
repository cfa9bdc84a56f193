#pragma once
// A headless client for tests: the input resources, `ClientPlugin`, game
// data loaded inline from fakes, and frames of a fixed length.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "demo_app.hpp"
#include "gs_client/core/lib.hpp"
#include "gs_client/core/loading.hpp"
#include "gs_sim/core/command.hpp"
#include "gs_sim/core/lib.hpp"
#include "whorl/gfx/input.hpp"
#include "whorl/log.hpp"
#include "whorl/time.hpp"

namespace gs_client::testing {

class Client {
public:
    explicit Client(whorl::Duration frame = whorl::Duration::from_nanos(16'666'667)) {
        app.add_plugins(whorl::gfx::InputPlugin{});
        app.add_plugins(ClientPlugin{});
        app.insert_resource(quiet_loaders());
        app.insert_resource(BlockingDataLoad{true});
        app.insert_resource(whorl::TimeUpdateStrategy{frame});
    }
    whorl::World& world() { return app.world(); }
    template <class R>
    R& res() {
        return app.world().resource_mut<R>();
    }
    // Each frame waits for the asset loads it started (the HUD's images, the
    // map's cells, the sounds of a data root): the entry cover lifted and
    // every cell in after as many frames on a loaded machine.
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) update_after_loads(app);
    }
    void push(gs_sim::SimCommand c) { res<gs_sim::CommandQueue>().push(std::move(c)); }
    std::uint64_t ticks() { return res<gs_sim::TickCount>().value; }
    whorl::App app;
};

// Collects log lines as "LEVEL target: message".
class LogLines {
public:
    LogLines() {
        whorl::set_log_sink([this](whorl::LogLevel level, std::string_view target,
                                   std::string_view msg) {
            std::lock_guard lock(mutex_);
            // A message of several lines (a batch) counts line by line.
            for (std::size_t at = 0;;) {
                const std::size_t end = msg.find('\n', at);
                lines_.push_back(std::string(whorl::level_name(level)) + " " + std::string(target) +
                                 ": " + std::string(msg.substr(at, end - at)));
                if (end == std::string_view::npos) break;
                at = end + 1;
            }
        });
    }
    ~LogLines() { whorl::set_log_sink({}); }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<std::string> matching(std::string_view part) {
        std::vector<std::string> out;
        for (auto& l : lines())
            if (l.find(part) != std::string::npos) out.push_back(l);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace gs_client::testing
