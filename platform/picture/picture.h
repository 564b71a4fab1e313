// A picture of a drawing: what the visible layers of an ASCII DXF drawing's
// model space show, painted to a PNG fitted to its extents (Y up, aspect
// kept), with a legend strip below: a colour swatch, a label and a count per
// entry, as the presentation of the trees gives them. Needs no display: when
// the process has no Qt application yet, one is made, on Qt's offscreen
// platform unless QT_QPA_PLATFORM names another.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace arv::picture {

struct LegendEntry {
  std::string label;    // UTF-8
  int color_index = 7;  // 1..255, the CAD program's colour index
  long long count = 0;
};

// Raises base::Error naming the file that could not be read or written. The
// PNG is written beside its name and then renamed over it, so a failure
// leaves any earlier picture as it was.
void RenderPicture(const std::filesystem::path& dxf, const std::filesystem::path& png,
                   const std::vector<LegendEntry>& legend, int width_px = 1600);

}  // namespace arv::picture
