// The CAD program's colour index: 1..255 to 0xRRGGBB, for everything that
// shows one (pictures of drawings, the colour controls of the dialogs). 1-9
// are the named colours, 10-249 24 hues of ten shades each (five
// brightnesses, at full and at half saturation), 250-255 a ramp of greys.
// Index 7 is white in the table; the CAD program shows it as black on a
// light background.
#pragma once

#include <cstdint>

namespace arv::aci {

// Raises base::Error outside 1..255: 0 (by block) and 256 (by layer) name no
// colour of their own.
std::uint32_t AciRgb(int index);

}  // namespace arv::aci
