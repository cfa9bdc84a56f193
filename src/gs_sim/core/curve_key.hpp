#pragma once
// One key of a float curve from the data: its time (or distance) and value.
namespace gs_sim {

struct CurveKey {
    float time = 0;
    float value = 0;
    bool operator==(const CurveKey&) const = default;
};

}  // namespace gs_sim
