#include "gs_sim/core/events.hpp"

namespace gs_sim {

void SimEvents::push(SimEvent event) {
    if (event.kind == SimEventKind::Hit && event.hit_attacker() != event.hit_target()) {
        HitPair pair{event.hit_target(), event.hit_attacker()};
        first_hits_.push_back(pair);
        last_attacker_[event.hit_target().value] = event.hit_attacker();
        second_hits_.push_back(pair);
    } else if (event.kind == SimEventKind::Death) {
        auto it = last_attacker_.find(event.ids[0].value);
        if (it != last_attacker_.end()) {
            kills_.push_back(KillPair{it->second, event.ids[0]});
            last_attacker_.erase(it);
        }
    } else if (event.kind == SimEventKind::Despawned) {
        // Every despawn path reports itself here, so this is the one place
        // where a target that is gone for good can be forgotten; ids are never
        // reused, so nothing could ever ask for it again.
        last_attacker_.erase(event.ids[0].value);
    }
    events_.push_back(std::move(event));
}

}  // namespace gs_sim
