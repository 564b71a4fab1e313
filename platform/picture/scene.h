// What a drawing shows in model space, as strokes, dots and labels in world
// coordinates, each in the colour it is shown in. Block references are
// expanded (nested ones to a fixed depth); whatever lies on a layer that is
// off or frozen is left out, with the CAD program's rules for blocks: what a
// block holds on layer 0 takes the layer of the reference that places it, and
// a reference on a frozen layer shows nothing at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QPointF>
#include <QTransform>

#include "platform/picture/dxf_reader.h"

namespace arv::picture {

struct Stroke {
  std::vector<QPointF> points;
  bool closed = false;
  std::uint32_t rgb = 0;
};

struct Dot {
  QPointF at;
  std::uint32_t rgb = 0;
};

struct Label {
  enum class Across { kLeft, kCenter, kRight };
  enum class Upright { kBaseline, kBottom, kMiddle, kTop };
  std::vector<std::string> lines;  // UTF-8, first line on top
  // Text space, where the capital height is 1 and x runs along the baseline
  // with y up, to world coordinates.
  QTransform frame;
  Across across = Across::kLeft;
  Upright upright = Upright::kBaseline;
  double line_pitch = 5.0 / 3.0;  // baseline to baseline, in capital heights
  double fit_width = 0;           // when > 0, each line is stretched to this width
  std::uint32_t rgb = 0;
};

struct Scene {
  std::vector<Stroke> strokes;
  std::vector<Dot> dots;
  std::vector<Label> labels;
};

// `name` stands for the file in errors about malformed values.
Scene BuildScene(const std::vector<Tag>& tags, const std::string& name);

// The colour an index is shown in on a white background (7 as black).
std::uint32_t ShownRgb(int index);

}  // namespace arv::picture
