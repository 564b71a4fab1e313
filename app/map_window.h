// The map window: where a person sees the drawing as the CAD program would
// show it, picks trees by clicking or by a window, and runs the add-on's
// editing modes and presentations on them. What the add-on changes in the
// drawing shows at once; its prompts go to the command line at the bottom.
#pragma once

#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/drawing_host.h"
#include "platform/picture/renderer.h"
#include "platform/qt/qt_windowing.h"
#include "src/automation/server.h"

namespace arv::app {

// The drawing on screen: the wheel zooms around the cursor, dragging with
// the right or middle button pans, a click picks, a window dragged with the
// left button picks what lies wholly inside it; Shift adds, Escape clears.
class MapView : public QWidget {
 public:
  explicit MapView(QWidget* parent = nullptr);

  // A new scene; the view stays where it is unless `fit`.
  void Show(std::shared_ptr<picture::Renderer> renderer, bool fit);
  picture::Renderer* renderer() const { return renderer_.get(); }

  void ZoomExtents();
  // Shows at least this part of the world, in the middle.
  void ZoomTo(const QRectF& world);
  void Zoom(double factor, QPointF around);
  void Pan(QPointF pixels);

  const std::vector<std::string>& Picked() const { return picked_; }
  void SetPicked(std::vector<std::string> handles);
  std::function<void()> on_picked;

  QTransform WorldToScreen() const;
  // The milliseconds the last frame took.
  double LastFrame() const { return last_frame_ms_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void PickAt(QPointF screen, bool add);
  void PickInside(const QRectF& screen, bool add);

  std::shared_ptr<picture::Renderer> renderer_;
  QPointF center_;    // world point at the middle of the view
  double scale_ = 1;  // pixels per world unit
  std::vector<std::string> picked_;
  QPoint pressed_at_;
  Qt::MouseButton pressed_ = Qt::NoButton;
  QRect band_;
  bool dragged_ = false;
  double last_frame_ms_ = 0;
};

// The presentation words with what each shows, in the order of the menu.
struct PresentationWord {
  std::string word;
  std::string text;
};
std::vector<PresentationWord> PresentationWords(int this_year);

class MapWindow : public QMainWindow {
 public:
  // `server` gives the add-on's server, a new one when the last ended.
  MapWindow(DrawingHost& host, qt::QtWindowing& windows,
            std::function<automation::Server&()> server, const base::Locale& locale);

  // Opens a drawing in place of the one shown; false after telling why.
  bool Open(const std::filesystem::path& file);
  // Saves a changed drawing; false after telling why it was not saved.
  bool Save();
  // One call of StartArvelon with the picked symbols as the previous selection.
  void Call(const std::string& mode);
  // Shows what the drawing holds now, when it changed since it was shown.
  void Refresh();

  MapView& view() { return *view_; }
  QListWidget& layers() { return *layers_; }
  QListWidget& legend() { return *legend_; }
  QPlainTextEdit& commandLine() { return *command_line_; }

  // Asked on closing with unsaved changes: 1 save, 0 don't, -1 stay.
  std::function<int(const std::string& question)> ask_save;
  // Told once the window has closed.
  std::function<void()> on_closed;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void ShowLayers();
  void ShowLegend();
  void SaveList();
  void Prompt(std::string_view text);
  void Tell(const std::string& text);

  DrawingHost& host_;
  qt::QtWindowing& windows_;
  std::function<automation::Server&()> server_;
  const base::Locale& locale_;
  MapView* view_ = nullptr;
  QListWidget* layers_ = nullptr;
  QListWidget* legend_ = nullptr;
  QPlainTextEdit* command_line_ = nullptr;
  QTimer refresh_;
  std::uint64_t shown_edits_ = 0;
  const dxf::Drawing* shown_ = nullptr;
  bool filling_layers_ = false;
};

}  // namespace arv::app
