// Painting a prepared scene, for a picture or for a view that pans and
// zooms: a grid over the world finds what an area shows, so a view of one
// street touches only the placements near it. Also finds the entities at a
// point or inside a box, by their handles, as the CAD program picks them.
// Needs a Qt GUI application (fonts).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include "platform/picture/scene.h"

namespace arv::picture {

// The font the drawing's texts are shown in, at that pixel size.
QFont TextFont(double pixel_size);
QColor Color(std::uint32_t rgb);

class Renderer {
 public:
  explicit Renderer(Scene scene);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  const Scene& scene() const { return scene_; }
  // Layers may be switched on and off between paintings.
  std::vector<SceneLayer>& layers() { return scene_.layers; }

  // What shows, in world coordinates: strokes and dots by their points,
  // labels by the boxes of their lines. None when nothing shows; a single
  // point is a box without size.
  std::optional<QRectF> Extents() const;

  // Lines are this many pixels wide, whatever the zoom: 2 (the default) so
  // that every line has pixels of its full colour, 1 for a view that must
  // keep up with the mouse.
  void SetPenWidth(double pixels);

  // Paints what shows inside `area` (device pixels), strokes first, then
  // dots, then labels.
  void Paint(QPainter& painter, const QTransform& world_to_device, const QRectF& area) const;

  // The entities of model space that show at `world` within `tolerance`
  // (world units), the smallest first; each handle once.
  std::vector<std::string> HandlesAt(QPointF world, double tolerance) const;
  // Those that show wholly inside `box`, in drawing order.
  std::vector<std::string> HandlesInside(const QRectF& box) const;
  // The world box of an entity by its handle; empty when it shows nothing.
  QRectF BoundsOf(const std::string& handle) const;

 private:
  struct Index;
  struct Caches;
  // Model space's own entities that show and the placements not hidden
  // near `box`, each in drawing order.
  void VisitNear(const QRectF& box, const std::function<void(const Piece&)>& piece,
                 const std::function<void(const Placement&)>& placement) const;
  // The world box of each entity of that handle together; empty for none.
  std::optional<QRectF> BoundsOf(Handle handle) const;

  Scene scene_;
  QFont font_;
  double pen_width_ = 2;
  std::unique_ptr<Index> index_;
  // What one painting leaves for the next: the images of small symbols.
  std::unique_ptr<Caches> caches_;
};

}  // namespace arv::picture
