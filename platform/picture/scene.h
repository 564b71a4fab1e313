// What a drawing shows in model space, prepared once for any number of
// paintings: each block's content as strokes, dots and labels in the block's
// own coordinates (arcs and bulges already turned into points), and every
// reference, nested ones too (to a fixed depth), as a placement of its
// block with a transformation. Painting a placement maps the prepared points;
// it computes no angle. Layers are looked up at painting time, with the CAD
// program's rules for blocks: what a block holds on layer 0 takes the layer
// of the reference that places it, and a reference on a frozen layer shows
// nothing at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QTransform>

#include "platform/picture/dxf_reader.h"

namespace arv::picture {

// How a piece takes its colour: its own, its reference's (by block), or
// its layer's.
enum class Tint : std::uint8_t { kOwn, kByBlock, kByLayer };

// A layer as the picture shows it; `on` and `frozen` may be changed between
// paintings.
struct SceneLayer {
  std::string name;
  bool on = true;
  bool frozen = false;
  std::uint32_t rgb = 0;
};

// Something a block (or model space) shows, in the block's coordinates.
struct Piece {
  std::vector<QPointF> points;  // a stroke; one point for a dot
  std::vector<QPointF> coarse;  // the same stroke with fewer points, for small sizes
  QRectF bounds;                // of the points; of a label, roughly
  bool closed = false;
  bool dot = false;
  int label = -1;  // or the index of a label of the definition
  Tint tint = Tint::kOwn;
  std::uint32_t rgb = 0;
  // Its layer; kInherited for layer 0 in a block, which takes the layer of
  // the reference that places it.
  int layer = 0;
  // Attributes go with their reference: hidden when this layer is frozen.
  int gate = -1;
  std::string handle;  // of a model-space entity
};

inline constexpr int kInherited = -1;

struct Label {
  enum class Across { kLeft, kCenter, kRight };
  enum class Upright { kBaseline, kBottom, kMiddle, kTop };
  std::vector<std::string> lines;  // UTF-8, first line on top
  // Text space, where the capital height is 1 and x runs along the baseline
  // with y up, to the coordinates of its definition.
  QTransform frame;
  Across across = Across::kLeft;
  Upright upright = Upright::kBaseline;
  double line_pitch = 5.0 / 3.0;  // baseline to baseline, in capital heights
  double fit_width = 0;           // when > 0, each line is stretched to this width
};

// What one block holds, prepared once: its pieces and their bounds.
struct Definition {
  std::string name;
  std::vector<Piece> pieces;
  std::vector<Label> labels;
  QRectF bounds;  // of the strokes and dots; labels roughly
};

// One definition placed in the world: model space itself, or a block
// reference at any depth, with what it passes on to its content.
struct Placement {
  int definition = 0;
  QTransform to_world;
  int layer = 0;  // what layer-0 content takes
  std::uint32_t by_block = 0;
  // Layers of the references that lead here: any of them frozen hides it.
  std::uint32_t gates_begin = 0;
  std::uint32_t gates_count = 0;
  QRectF bounds;       // in the world
  std::string handle;  // of the model-space reference it comes from
};

struct Scene {
  std::vector<SceneLayer> layers;
  std::vector<Definition> definitions;
  std::vector<Placement> placements;
  std::vector<int> gates;

  bool Hidden(const Placement& placement) const;
  // The layer a piece is on under a placement, and whether it shows.
  int LayerOf(const Piece& piece, const Placement& placement) const {
    return piece.layer == kInherited ? placement.layer : piece.layer;
  }
  bool Shows(const Piece& piece, const Placement& placement) const;
  std::uint32_t Rgb(const Piece& piece, const Placement& placement) const;
};

// `name` stands for the file in errors about malformed values.
Scene BuildScene(const std::vector<Tag>& tags, const std::string& name);

// The colour an index is shown in on a white background (7 as black).
std::uint32_t ShownRgb(int index);

}  // namespace arv::picture
