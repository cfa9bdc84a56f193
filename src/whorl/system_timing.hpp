#pragma once
// Per-system wall-clock times of every schedule run in this process, for
// profiling a frame; off by default, and then it costs one flag read per
// schedule run. While on, each run of a system adds its own time to its total:
// the commands it queued are included, and the schedules it runs inside
// itself (a fixed step's tick, state transitions) are left to their own
// systems.
#include <cstdint>
#include <string>
#include <vector>

namespace whorl {

struct SystemTime {
    std::string schedule;  // the schedule's label
    std::string name;      // the system's
    std::int64_t nanos = 0;
    std::int64_t runs = 0;
};

void set_system_timing(bool on);
bool system_timing();
// The totals since timing was last cleared, of the systems that ran: by
// schedule in the order they first ran, then in the order they were added.
std::vector<SystemTime> system_times();
void clear_system_times();

}  // namespace whorl
