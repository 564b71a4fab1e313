// What a drawing shows in model space, prepared once for any number of
// paintings: each block's content as strokes, dots and labels in the block's
// own coordinates (arcs and bulges already turned into points), and every
// reference, nested ones too (to a fixed depth), as a placement of its
// block with a transformation. Painting a placement maps the prepared points;
// it computes no angle. Layers are looked up at painting time, with the CAD
// program's rules for blocks: what a block holds on layer 0 takes the layer
// of the reference that places it, and a reference on a frozen layer shows
// nothing at all.
//
// A city holds hundreds of thousands of references, so a placement is a
// small fixed record (its handle a number, its block an index) and the
// points of a block are one list that its pieces share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QTransform>

namespace arv::dxf {
class Drawing;
}

namespace arv::picture {

// How a piece takes its colour: its own, its reference's (by block), or
// its layer's.
enum class Tint : std::uint8_t { kOwn, kByBlock, kByLayer };

// An entity's handle as a number; 0 for none. Handles that a number would
// not give back as written (leading zeros, lower case) are kept as text and
// numbered with the top bit set.
using Handle = std::uint64_t;
inline constexpr Handle kNoHandle = 0;

// A layer as the picture shows it; `on` and `frozen` may be changed between
// paintings.
struct SceneLayer {
  std::string name;
  bool on = true;
  bool frozen = false;
  std::uint32_t rgb = 0;
};

inline constexpr int kInherited = -1;

// Something a block (or model space) shows, in the block's coordinates.
struct Piece {
  // A stroke: its points in the definition's list; one point for a dot. A
  // filled area (a solid hatch): the points of its rings one after the
  // other, their sizes in the definition's ring list from `ring`.
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  // The same stroke with fewer points, for small sizes; none when short.
  std::uint32_t coarse_first = 0;
  std::uint32_t coarse_count = 0;
  std::uint32_t ring = 0;
  std::uint32_t rings = 0;  // 0 for a stroke, a dot or a label
  QRectF bounds;            // of the points; of a label, roughly
  int label = -1;           // or the index of a label of the definition
  // Its layer; kInherited for layer 0 in a block, which takes the layer of
  // the reference that places it.
  int layer = 0;
  // Attributes go with their reference: hidden when this layer is frozen.
  int gate = -1;
  std::uint32_t rgb = 0;
  // A polyline's width in its own coordinates; 0 for a line of the pen's.
  float width = 0;
  // Its line type, an index of the scene's patterns; 0 for an unbroken line.
  std::uint16_t pattern = 0;
  Tint tint = Tint::kOwn;
  bool closed : 1 = false;
  bool dot : 1 = false;
  Handle handle = kNoHandle;  // of a model-space entity
};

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
  // When > 0, lines longer than this break between words (a paragraph
  // text's width); the renderer breaks them, knowing the font.
  double wrap_width = 0;
};

// What one block holds, prepared once: its pieces and their bounds.
struct Definition {
  std::string name;
  std::vector<Piece> pieces;
  std::vector<QPointF> points;
  std::vector<std::uint32_t> ring_sizes;
  std::vector<Label> labels;
  QRectF bounds;  // of the strokes and dots; labels roughly
  bool fills = false;

  const QPointF* PointsOf(const Piece& piece) const { return points.data() + piece.first; }
  // The coarse points when `coarse` and the piece has them.
  const QPointF* StrokeOf(const Piece& piece, bool coarse, std::uint32_t& count) const {
    if (coarse && piece.coarse_count > 0) {
      count = piece.coarse_count;
      return points.data() + piece.coarse_first;
    }
    count = piece.count;
    return points.data() + piece.first;
  }
};

// One definition placed in the world: model space itself (the first), or a
// block reference at any depth, with what it passes on to its content.
struct Placement {
  // To the world: the linear part, then the offset.
  float m11 = 1, m12 = 0, m21 = 0, m22 = 1;
  double dx = 0, dy = 0;
  Handle handle = kNoHandle;  // of the model-space reference it comes from
  std::uint32_t definition = 0;
  int layer = 0;  // what layer-0 content takes
  std::uint32_t by_block = 0;
  // The placement of the reference that holds this one; a frozen layer of
  // any reference on the way hides it.
  std::uint32_t parent = 0;

  QTransform ToWorld() const { return QTransform(m11, m12, m21, m22, dx, dy); }
};

struct Scene {
  std::vector<SceneLayer> layers;
  std::vector<Definition> definitions;
  std::vector<Placement> placements;
  std::vector<std::string> odd_handles;
  // Line types as drawn, scaled: dashes (> 0), gaps (< 0) and dots (0) in
  // drawing units. The first is the unbroken line.
  std::vector<std::vector<double>> patterns{{}};

  const Definition& DefinitionOf(const Placement& placement) const {
    return definitions[placement.definition];
  }
  bool Hidden(const Placement& placement) const;
  // The layer a piece is on under a placement, and whether it shows.
  int LayerOf(const Piece& piece, const Placement& placement) const {
    return piece.layer == kInherited ? placement.layer : piece.layer;
  }
  bool Shows(const Piece& piece, const Placement& placement) const;
  std::uint32_t Rgb(const Piece& piece, const Placement& placement) const;
  // The world box of a placement; empty for one of an empty block.
  QRectF BoundsOf(const Placement& placement) const;

  // A handle as the drawing writes it, and back; kNoHandle for text that is
  // no handle of this scene.
  std::string HandleText(Handle handle) const;
  Handle HandleOf(std::string_view text) const;
};

// The scene of a drawing as it stands in memory, changes not yet saved
// included. Raises base::Error, naming the file and line, for a value that
// should be a number and is not.
Scene SceneOf(const dxf::Drawing& drawing);

// The colour an index is shown in on a white background (7 as black).
std::uint32_t ShownRgb(int index);

}  // namespace arv::picture
