/*
 * Draws the open drawing in a zoomable, pannable view and wires menus, docks and a 200 ms refresh
 * timer around it. MapView keeps its own center and scale, turns mouse and key input into zoom,
 * pan and pick changes, and reports each new pick through on_picked. MapWindow reads the drawing
 * from DrawingHost and rebuilds the view's renderer whenever the drawing or its edit count
 * changes, filling the layer and legend lists at the same time. Menu commands hand the current
 * pick to the host, call the add-on's server, then refresh. Opening another drawing, or closing a
 * writable one, asks first when there are unsaved changes.
 */
#include "app/map_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QWheelEvent>
#include <cmath>

#include "platform/lists/tree_list_file.h"
#include "platform/os/file_system.h"
#include "platform/picture/scene.h"
#include "src/base/error.h"
#include "src/base/variant.h"
#include "src/presentation/tree_list.h"

namespace arv::app {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// u8string gives the name as UTF-8 whatever the platform's native path encoding, and its bytes are
// copied into a plain std::string for message text.
std::string FileName(const std::filesystem::path& file) {
  const std::u8string name = file.filename().u8string();
  return std::string(name.begin(), name.end());
}

// How close a click must come to what it picks, in pixels.
constexpr double kPickPixels = 4;
constexpr QRgb kHighlight = 0xFFE000E0;

}  // namespace

// The list is five fixed words, then one word per month from DateJan to DateDec, then DateYear1 to
// DateYear4. These last four show this_year + 1 up to this_year + 4, so the labels depend on the
// year passed in.
std::vector<PresentationWord> PresentationWords(int this_year) {
  static constexpr const char* kMonths[] = {"januari",   "februari", "maart",    "april",
                                            "mei",       "juni",     "juli",     "augustus",
                                            "september", "oktober",  "november", "december"};
  // Each entry matches kMonths at the same index. Both arrays must keep twelve entries in
  // January-to-December order, or the loop below pairs a word with the wrong month or reads past
  // the end.
  static constexpr const char* kMonthWords[] = {"DateJan",  "DateFebr", "DateMaart", "DateApr",
                                                "DateMei",  "DateJuni", "DateJuli",  "DateAug",
                                                "DateSept", "DateOkt",  "DateNov",   "DateDec"};
  std::vector<PresentationWord> words = {
      {"AlleBomen", "Alle bomen"},
      {"DateProblemen", "Problemen: elke boom in de kleur van zijn urgentie"},
      {"DateVandaagGeContr", "Vandaag gecontroleerde bomen"},
      {"DateVandaagMaatregel", "Vandaag behandelde bomen"},
      {"DateVandaagGepland", "Bomen die vandaag gecontroleerd moeten worden"},
  };
  for (int m = 0; m < 12; ++m) {
    words.push_back({kMonthWords[m], std::string("Te controleren in ") + kMonths[m]});
  }
  for (int n = 1; n <= 4; ++n) {
    words.push_back(
        {"DateYear" + std::to_string(n), "Te controleren in " + std::to_string(this_year + n)});
  }
  return words;
}

// ---- the view

MapView::MapView(QWidget* parent) : QWidget(parent) {
  // Strong focus lets a click or Tab give the view the keyboard, so keyPressEvent gets the zoom,
  // pan and Escape keys.
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(200, 150);
  // paintEvent fills the whole rectangle with white before anything else, so Qt need not clear the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void MapView::Show(std::shared_ptr<picture::Renderer> renderer, bool fit) {
  renderer_ = std::move(renderer);
  if (fit) ZoomExtents();
  update();
}

// Scales world units by scale_, flips y so that world y grows upward, and puts center_ at the
// widget's middle. Example: scale_ 2, center (10, 5), a 200×100 widget: world (10, 5) goes to
// (100, 50), (11, 5) to (102, 50) and (10, 6) to (100, 48).
QTransform MapView::WorldToScreen() const {
  return QTransform(scale_, 0, 0, -scale_, width() / 2.0 - center_.x() * scale_,
                    height() / 2.0 + center_.y() * scale_);
}

// With no renderer or no extents, the view falls back to the origin at scale 1. An extent of zero
// width or height also keeps scale 1, which avoids a division by zero. Otherwise 0.95 leaves a
// margin on the tighter side. Example: a 1000×500 world in an 800×600 view gives min(0.8, 1.2) ×
// 0.95 = 0.76.
void MapView::ZoomExtents() {
  const std::optional<QRectF> shown = renderer_ ? renderer_->Extents() : std::nullopt;
  center_ = shown ? shown->center() : QPointF();
  scale_ = 1;
  if (shown && shown->width() > 0 && shown->height() > 0) {
    scale_ = 0.95 * std::min(width() / shown->width(), height() / shown->height());
  }
  update();
}

void MapView::ZoomTo(const QRectF& world) {
  const QRectF box = world.normalized();
  // A point or a straight line has no area to fit, so it is ignored rather than given an infinite
  // scale.
  if (box.width() <= 0 || box.height() <= 0) return;
  center_ = box.center();
  // Unlike ZoomExtents there is no margin. The tighter side fits exactly, and the looser side
  // shows more than the box.
  scale_ = std::min(width() / box.width(), height() / box.height());
  update();
}

void MapView::Zoom(double factor, QPointF around) {
  // The world point under `around` is found before the scale changes, then put back under the same
  // pixel. The spot under the cursor therefore stays put while zooming.
  const QPointF world = WorldToScreen().inverted().map(around);
  // The clamp stops repeated zooming from driving the scale to zero or infinity, which would leave
  // WorldToScreen with no usable inverse.
  scale_ = std::clamp(scale_ * factor, 1e-9, 1e9);
  center_ = QPointF(world.x() - (around.x() - width() / 2.0) / scale_,
                    world.y() + (around.y() - height() / 2.0) / scale_);
  update();
}

void MapView::Pan(QPointF pixels) {
  // Dividing by scale_ turns pixels into world units, and y is negated because screen y grows
  // downward. Example: at scale 2, a 10-pixel move to the right moves center_ 5 units left, so the
  // content follows the mouse.
  center_ -= QPointF(pixels.x() / scale_, -pixels.y() / scale_);
  update();
}

// Every pick change, including clearing it, goes through here, so the status bar and the highlight
// boxes stay in step.
void MapView::SetPicked(std::vector<std::string> handles) {
  picked_ = std::move(handles);
  if (on_picked) on_picked();
  update();
}

// The scene is painted with the world transform. The transform is then reset for the highlight
// boxes and the rubber band, so their pen widths and the 3-pixel margin stay in pixels at any
// zoom. The time the whole paint took is kept for LastFrame.
void MapView::paintEvent(QPaintEvent*) {
  QElapsedTimer timer;
  timer.start();
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (renderer_) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QTransform to_screen = WorldToScreen();
    renderer_->Paint(painter, to_screen, QRectF(rect()));
    painter.resetTransform();
    QPen pen{QColor::fromRgba(kHighlight), 2, Qt::DashLine};
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const std::string& handle : picked_) {
      const QRectF box = renderer_->BoundsOf(handle);
      // A null rectangle from BoundsOf gets no box.
      if (box.isNull()) continue;
      painter.drawRect(to_screen.mapRect(box).adjusted(-3, -3, 3, 3));
    }
  }
  if (!band_.isNull()) {
    painter.resetTransform();
    painter.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
    painter.setBrush(QColor(0, 90, 200, 40));
    painter.drawRect(band_);
  }
  last_frame_ms_ = static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void MapView::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button();
  pressed_at_ = event->position().toPoint();
  dragged_ = false;
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A move of more than 4 pixels (Manhattan distance) turns the press into a drag. It stays a drag
  // until the next press, even if the mouse comes back.
  if ((at - pressed_at_).manhattanLength() > 4) dragged_ = true;
  if (pressed_ == Qt::LeftButton && dragged_) {
    band_ = QRect(pressed_at_, at).normalized();
    update();
  } else if (pressed_ == Qt::RightButton || pressed_ == Qt::MiddleButton) {
    // Panning by the step since the last event and then moving pressed_at_ makes each move pan by
    // its own delta only.
    Pan(at - pressed_at_);
    pressed_at_ = at;
  }
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
  const bool add = (event->modifiers() & Qt::ShiftModifier) != 0;
  // Only a gesture that the left button both started and ended picks anything. The distance is
  // checked again because the release can lie past the threshold without a move event having
  // crossed it.
  if (pressed_ == Qt::LeftButton && event->button() == Qt::LeftButton) {
    const QPoint at = event->position().toPoint();
    if (dragged_ || (at - pressed_at_).manhattanLength() > 4) {
      PickInside(QRectF(QRect(pressed_at_, at).normalized()), add);
    } else {
      PickAt(event->position(), add);
    }
  }
  // The band and the button are cleared on every release, also after a pan, so the next move
  // starts clean.
  band_ = QRect();
  pressed_ = Qt::NoButton;
  update();
}

void MapView::wheelEvent(QWheelEvent* event) {
  // Wheels usually report 120 units per notch, so one notch zooms by 1.0015^120 ≈ 1.197, and
  // turning the other way divides by the same factor.
  Zoom(std::pow(1.0015, event->angleDelta().y()), event->position());
}

void MapView::keyPressEvent(QKeyEvent* event) {
  const QPointF middle(width() / 2.0, height() / 2.0);
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      Zoom(1.5, middle);
      break;
    case Qt::Key_Minus:
      Zoom(1 / 1.5, middle);
      break;
    case Qt::Key_Left:
      // Arrow keys pan by an eighth of the view. Left moves the content right, so the view looks
      // further left.
      Pan(QPointF(width() / 8.0, 0));
      break;
    case Qt::Key_Right:
      Pan(QPointF(-width() / 8.0, 0));
      break;
    case Qt::Key_Up:
      Pan(QPointF(0, height() / 8.0));
      break;
    case Qt::Key_Down:
      Pan(QPointF(0, -height() / 8.0));
      break;
    case Qt::Key_Home:
      ZoomExtents();
      break;
    case Qt::Key_Escape:
      SetPicked({});
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

// Dividing the pick distance by scale_ keeps it at 4 pixels at any zoom. Only the first handle
// found is used. With Shift it is appended unless already picked. Without Shift it replaces the
// pick, and a miss clears it.
void MapView::PickAt(QPointF screen, bool add) {
  if (!renderer_) return;
  const QPointF world = WorldToScreen().inverted().map(screen);
  const std::vector<std::string> found = renderer_->HandlesAt(world, kPickPixels / scale_);
  std::vector<std::string> picked = add ? picked_ : std::vector<std::string>{};
  if (!found.empty() && std::find(picked.begin(), picked.end(), found.front()) == picked.end()) {
    picked.push_back(found.front());
  }
  SetPicked(std::move(picked));
}

void MapView::PickInside(const QRectF& screen, bool add) {
  if (!renderer_) return;
  // The inverted transform maps the screen rectangle to the world box it covers, with y flipped
  // back. Handles already picked keep their place, and new ones follow in the order the renderer
  // returns them.
  const QRectF world = WorldToScreen().inverted().mapRect(screen);
  std::vector<std::string> picked = add ? picked_ : std::vector<std::string>{};
  for (const std::string& handle : renderer_->HandlesInside(world)) {
    if (std::find(picked.begin(), picked.end(), handle) == picked.end()) picked.push_back(handle);
  }
  SetPicked(std::move(picked));
}

// ---- the window

MapWindow::MapWindow(DrawingHost& host, qt::QtWindowing& windows,
                     std::function<automation::Server&()> server, const base::Locale& locale)
    : host_(host), windows_(windows), server_(std::move(server)), locale_(locale) {
  setWindowTitle("Arvelon");
  view_ = new MapView(this);
  setCentralWidget(view_);

  auto* layer_dock = new QDockWidget("Lagen", this);
  layer_dock->setObjectName("lagen");
  layers_ = new QListWidget(layer_dock);
  layer_dock->setWidget(layers_);
  addDockWidget(Qt::RightDockWidgetArea, layer_dock);
  auto* legend_dock = new QDockWidget("Legenda", this);
  legend_dock->setObjectName("legenda");
  legend_ = new QListWidget(legend_dock);
  legend_dock->setWidget(legend_);
  addDockWidget(Qt::RightDockWidgetArea, legend_dock);
  auto* command_dock = new QDockWidget("Opdrachtregel", this);
  command_dock->setObjectName("opdrachtregel");
  command_line_ = new QPlainTextEdit(command_dock);
  command_line_->setReadOnly(true);
  command_line_->setMaximumBlockCount(1000);
  command_line_->setMaximumHeight(90);
  command_dock->setWidget(command_line_);
  addDockWidget(Qt::BottomDockWidgetArea, command_dock);

  // itemChanged also fires while ShowLayers fills the list. filling_layers_ keeps those calls from
  // being taken as the user's toggles.
  QObject::connect(layers_, &QListWidget::itemChanged, layers_, [this](QListWidgetItem* item) {
    if (filling_layers_ || host_.drawing() == nullptr) return;
    dxf::Drawing& drawing = *host_.drawing();
    // The bare layer name sits in UserRole because the item's text may carry suffixes such as "
    // (bevroren)".
    const std::string name = item->data(Qt::UserRole).toString().toStdString();
    const bool on = item->checkState() == Qt::Checked;
    if (const auto layer = drawing.FindLayer(name)) drawing.SetLayerOn(*layer, on);
    // The scene follows at once, without being made again.
    if (view_->renderer() != nullptr) {
      for (picture::SceneLayer& shown : view_->renderer()->layers()) {
        // Names are compared case-insensitively, as the drawing's layer names may differ in case
        // from the scene's.
        if (base::LCase(shown.name) == base::LCase(name)) shown.on = on;
      }
    }
    // Taking the edit count after the layer change makes the next Refresh see nothing new, so the
    // scene is not rebuilt for this toggle.
    shown_edits_ = drawing.Edits();
    view_->update();
  });
  view_->on_picked = [this] {
    std::string picked;
    for (const std::string& handle : view_->Picked()) {
      picked += (picked.empty() ? "Gekozen: " : ", ") + handle;
    }
    statusBar()->showMessage(picked.empty() ? QString("Niets gekozen") : Q(picked));
  };
  // DrawingHost keeps this sink and gives it to every drawing it opens later, so prompts keep
  // reaching the command line after Open.
  host_.SetPromptSink([this](std::string_view text) { Prompt(text); });
  ask_save = [this](const std::string& question) {
    QMessageBox box(QMessageBox::Question, windowTitle(), Q(question),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.button(QMessageBox::Yes)->setText("&Ja");
    box.button(QMessageBox::No)->setText("&Nee");
    box.button(QMessageBox::Cancel)->setText("Annuleren");
    const int answer = box.exec();
    // Yes gives 1 and No gives 0. Anything else, Cancel or closing the box, gives -1.
    return answer == QMessageBox::Yes ? 1 : answer == QMessageBox::No ? 0 : -1;
  };
  BuildMenus();
  resize(1200, 800);
  // The timer calls Refresh five times a second, so changes that no explicit Refresh follows still
  // show. Refresh rebuilds only when it finds a different drawing or a new edit count.
  refresh_.setInterval(200);
  QObject::connect(&refresh_, &QTimer::timeout, this, [this] { Refresh(); });
  refresh_.start();
  Refresh();
}

void MapWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&Bestand");
  QAction* open = file->addAction("&Openen…", this, [this] {
    const QString name =
        QFileDialog::getOpenFileName(this, "Tekening openen", QString(), "Tekeningen (*.dxf)");
    // Going through UTF-16 keeps non-ASCII file names intact when the path is built.
    if (!name.isEmpty()) Open(std::filesystem::path(name.toStdU16String()));
  });
  open->setShortcut(QKeySequence::Open);
  QAction* save = file->addAction("Op&slaan", this, [this] { Save(); });
  save->setShortcut(QKeySequence::Save);
  file->addAction("&Lijst opslaan…", this, [this] { SaveList(); });
  file->addSeparator();
  file->addAction("&Afsluiten", this, [this] { close(); });

  QMenu* tree = menuBar()->addMenu("B&oom");
  QToolBar* tools = addToolBar("Boom");
  tools->setObjectName("boom");
  const struct {
    const char* text;
    const char* mode;
  } modes[] = {{"&Eigenschappen", "BoomEigenschappen"},
               {"&Controle", "BoomControleBeheer"},
               {"&Maatregel", "MaatregelenToevoegen"}};
  for (const auto& m : modes) {
    // The mode is copied into a std::string that each lambda captures by value, so every action
    // calls with its own mode.
    const std::string mode = m.mode;
    QAction* action = tree->addAction(m.text, this, [this, mode] { Call(mode); });
    action->setStatusTip(Q(mode));
    tools->addAction(action);
  }

  QMenu* presentation = menuBar()->addMenu("&Presentatie");
  // The year is read once, when the menus are built, so the year labels do not change while the
  // window stays open.
  const int year =
      static_cast<int>(base::CDate(base::Variant(os::LocalNow()), locale_).Parts().year);
  for (const PresentationWord& word : PresentationWords(year)) {
    const std::string mode = word.word;
    QAction* action = presentation->addAction(Q(word.text), this, [this, mode] { Call(mode); });
    action->setStatusTip(Q(word.word));
    action->setObjectName(Q(word.word));
  }

  QMenu* show = menuBar()->addMenu("Bee&ld");
  QAction* all = show->addAction("&Alles tonen", this, [this] { view_->ZoomExtents(); });
  all->setShortcut(Qt::Key_Home);
  tools->addAction(all);
  show->addAction("&Inzoomen", this, [this] {
    view_->Zoom(1.5, QPointF(view_->width() / 2.0, view_->height() / 2.0));
  });
  show->addAction("&Uitzoomen", this, [this] {
    view_->Zoom(1 / 1.5, QPointF(view_->width() / 2.0, view_->height() / 2.0));
  });
  show->addAction("&Niets kiezen", this, [this] { view_->SetPicked({}); });
}

void MapWindow::Prompt(std::string_view text) {
  // Moving to the end first keeps a click inside the text from splitting the new prompt. Lines
  // past the 1000-block limit are dropped from the top.
  command_line_->moveCursor(QTextCursor::End);
  command_line_->insertPlainText(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  command_line_->moveCursor(QTextCursor::End);
}

void MapWindow::Tell(const std::string& text) {
  windows_.MsgBox(text);
}

bool MapWindow::Open(const std::filesystem::path& file) {
  if (dxf::Drawing* drawing = host_.drawing(); drawing != nullptr && drawing->Changed()) {
    const int answer = ask_save("De tekening " + FileName(drawing->Path()) +
                                " is gewijzigd. Wijzigingen opslaan?");
    // Cancel, or Yes followed by a failed save, keeps the current drawing. No opens the new one
    // and drops the changes.
    if (answer < 0 || (answer == 1 && !Save())) return false;
  }
  try {
    host_.Open(file);
  } catch (const base::Error& error) {
    Tell("De tekening " + FileName(file) + " kan niet worden geopend.\r\n" + error.what());
    return false;
  }
  // The old handles belong to the previous drawing, so the pick is cleared before Refresh builds
  // the new scene.
  view_->SetPicked({});
  Refresh();
  view_->ZoomExtents();
  // host_.Open returned without throwing, so a session exists here.
  if (const dxf::DrawingSession* session = host_.session(); session->ReadOnly()) {
    Tell(dxf::ReadOnlyText(file, *session->holder()));
  }
  return true;
}

bool MapWindow::Save() {
  dxf::DrawingSession* session = host_.session();
  if (session == nullptr) return false;
  const std::filesystem::path file = session->drawing()->Path();
  try {
    // Each failure kind gets its own message. The read-only and kept-beside cases must be caught
    // before base::Error, which would otherwise take them.
    session->Save();
  } catch (const dxf::ReadOnlyError& error) {
    Tell(dxf::NotSavedText(error, file));
    return false;
  } catch (const dxf::KeptBesideError& error) {
    Tell(dxf::KeptBesideText(error, file));
    return false;
  } catch (const base::Error& error) {
    Tell(std::string("De tekening is niet opgeslagen.\r\n") + error.what());
    return false;
  }
  // Refresh afterwards rebuilds the title from the drawing's state after the save.
  Refresh();
  return true;
}

void MapWindow::Call(const std::string& mode) {
  // The view's pick becomes the previous selection before every call, so the add-on sees what is
  // highlighted now.
  host_.Select(view_->Picked());
  try {
    // server_ is asked anew on each call because it may give back a new server once the last one
    // ended.
    server_().StartArvelon(mode);
  } catch (const base::Error& error) {
    Tell(error.what());
  }
  // Refresh also runs after an error, so whatever the call changed before failing shows.
  Refresh();
}

// The view is fitted only when a different drawing is shown, so edits leave it where it was. If
// building the scene fails, the view goes blank and the reason goes to the command line. shown_
// and shown_edits_ are still updated, so the timer does not retry the same failing state every 200
// ms.
void MapWindow::Refresh() {
  dxf::Drawing* drawing = host_.drawing();
  if (drawing == nullptr) {
    // The view is emptied only when something was shown, so an empty window does not repaint on
    // every tick.
    if (shown_ != nullptr || view_->renderer() != nullptr) view_->Show(nullptr, false);
    shown_ = nullptr;
    setWindowTitle("Arvelon");
    return;
  }
  const bool other = drawing != shown_;
  if (other || drawing->Edits() != shown_edits_) {
    try {
      auto renderer = std::make_shared<picture::Renderer>(picture::SceneOf(*drawing));
      // Thin lines keep a frame of a whole city quick.
      renderer->SetPenWidth(1);
      view_->Show(std::move(renderer), other);
    } catch (const base::Error& error) {
      view_->Show(nullptr, false);
      Prompt(std::string("De tekening kan niet worden getoond: ") + error.what() + "\n");
    }
    shown_ = drawing;
    shown_edits_ = drawing->Edits();
    // The layer and legend lists are refilled only together with the scene, not on every tick.
    ShowLayers();
    ShowLegend();
  }
  const dxf::DrawingSession* session = host_.session();
  setWindowTitle(Q(FileName(drawing->Path()) + (drawing->Changed() ? " *" : "") +
                   (session->ReadOnly() ? " (alleen lezen)" : "") + " - Arvelon"));
}

void MapWindow::ShowLayers() {
  // The flag stays set for the whole fill, so the itemChanged handler ignores the items as they
  // are added.
  filling_layers_ = true;
  layers_->clear();
  if (const dxf::Drawing* drawing = host_.drawing()) {
    for (std::size_t i = 0; i < drawing->LayerCount(); ++i) {
      const dxf::RecordId layer = drawing->LayerAt(i);
      const std::string name = drawing->LayerName(layer);
      std::string text = name;
      if (drawing->LayerFrozen(layer)) text += " (bevroren)";
      if (drawing->LayerLocked(layer)) text += " (op slot)";
      auto* item = new QListWidgetItem(Q(text), layers_);
      item->setData(Qt::UserRole, Q(name));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(drawing->LayerOn(layer) ? Qt::Checked : Qt::Unchecked);
    }
  }
  filling_layers_ = false;
}

void MapWindow::ShowLegend() {
  legend_->clear();
  // The legend comes from the server's last presentation, not from the drawing. Colours outside 1
  // to 255, such as 0 (by block) and 256 (by layer), get the fallback index 7 as their swatch, as
  // in main.
  for (const startup::LegendRow& row : server_().State().last_presentation) {
    QPixmap swatch(14, 14);
    const bool own = row.color >= 1 && row.color <= 255;
    swatch.fill(picture::Color(picture::ShownRgb(own ? row.color : 7)));
    new QListWidgetItem(QIcon(swatch), Q(row.label + " (" + std::to_string(row.count) + ")"),
                        legend_);
  }
}

void MapWindow::SaveList() {
  // Without a drawn presentation there is nothing to list, so the user is told before any file
  // dialog opens.
  if (!server_().State().last_drawn) {
    Tell("Er is nog geen presentatie getekend; teken eerst een presentatie.");
    return;
  }
  const QString name = QFileDialog::getSaveFileName(this, "Lijst opslaan", "bomen.xlsx",
                                                    "Werkmap (*.xlsx);;CSV (*.csv)");
  if (name.isEmpty()) return;
  const std::filesystem::path file(name.toStdU16String());
  try {
    lists::WriteTreeList(file, presentation::BuildTreeList(server_().State(), locale_, windows_),
                         locale_);
  } catch (const base::Error& error) {
    Tell(std::string("De lijst is niet opgeslagen.\r\n") + error.what());
  }
}

void MapWindow::closeEvent(QCloseEvent* event) {
  // A read-only drawing closes without asking, since its changes could not be saved anyway.
  if (dxf::Drawing* drawing = host_.drawing();
      drawing != nullptr && drawing->Changed() && !host_.session()->ReadOnly()) {
    const int answer = ask_save("De tekening " + FileName(drawing->Path()) +
                                " is gewijzigd. Wijzigingen opslaan?");
    // Ignoring the event keeps the window open, with the drawing and its changes as they were.
    if (answer < 0 || (answer == 1 && !Save())) {
      event->ignore();
      return;
    }
  }
  // The timer stops before the window accepts closing, so no Refresh runs afterwards, and
  // on_closed is told last.
  refresh_.stop();
  event->accept();
  if (on_closed) on_closed();
}

}  // namespace arv::app
