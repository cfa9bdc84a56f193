#pragma once
// The UI's typefaces from the user's data: Libre Baskerville Regular replaces
// the UI layer's built-in default font, and three more faces are added to the
// UI layer's font collection (which answers family names by file stem) so
// texts can ask for "Noto Sans" and "Libre Baskerville" by name. Without the data's regular face nothing is replaced or loaded and
// one warning names the file that was looked for.
//
//   app.add_systems(Startup, chain(sys<&settings_startup_load>(), sys<&fonts_replace_default>(), ...));
#include <vector>

#include "whorl/ui/font.hpp"
#include "whorl/world.hpp"

namespace gs_client {

// The faces added at start-up, in load order.
struct UiFonts {
    std::vector<whorl::ui::FontId> faces;
};

void fonts_replace_default(whorl::World& world);

}  // namespace gs_client
