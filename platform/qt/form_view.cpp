#include "platform/qt/form_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTabBar>

#include "platform/layout/mirror_scope.h"
#include "platform/layout/placement.h"
#include "platform/qt/color_index.h"
#include "platform/qt/qt_windowing.h"
#include "platform/qt/twips.h"

namespace arv::qt {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

std::string S(const QString& text) {
  return text.toStdString();
}

// The key code a typed key gives (13 Enter, 27 Escape, 8 Backspace, the
// character of a printable key); 0 for keys that type nothing.
int KeyCode(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Backspace:
      return 8;
    default:
      break;
  }
  const QString text = event.text();
  if (text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() <= 255) {
    return text[0].unicode();
  }
  return 0;
}

// An ampersand before a character other than another ampersand.
bool HasAccessKey(const std::string& caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&') return true;
    ++i;
  }
  return false;
}

// A text box tells of every key typed into it before the key changes the text.
class TextBoxEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::function<void(int)> on_key;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int code = KeyCode(*event);
    if (code != 0 && on_key) {
      const QPointer<TextBoxEdit> alive(this);
      on_key(code);
      if (!alive) return;
    }
    QLineEdit::keyPressEvent(event);
  }
};

// A click ticks a greyed or unticked box and unticks a ticked one; only code
// greys a box.
class CheckBoxWidget : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
};

int CheckValue(Qt::CheckState state) {
  switch (state) {
    case Qt::Unchecked:
      return 0;
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
  }
  return 0;
}

Qt::CheckState CheckState(int value) {
  return value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

// A row of tabs over a panel; the frames of the form lie on top of it.
class TabStripWidget : public QWidget {
 public:
  explicit TabStripWidget(QWidget* parent) : QWidget(parent), bar_(new QTabBar(this)) {
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    bar_->setFocusPolicy(Qt::TabFocus);
  }
  QTabBar& Bar() const { return *bar_; }
  // The row of tabs as wide as its captions need.
  void PlaceBar() {
    bar_->setGeometry(0, 0, std::min(width(), bar_->sizeHint().width()), bar_->sizeHint().height());
  }

 protected:
  void resizeEvent(QResizeEvent*) override { PlaceBar(); }
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    option.shape = bar_->shape();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    option.tabBarSize = bar_->size();
    option.tabBarRect = bar_->geometry();
    if (bar_->currentIndex() >= 0) {
      option.selectedTabRect = bar_->tabRect(bar_->currentIndex()).translated(bar_->pos());
    }
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, bar_);
    option.rect = rect().adjusted(0, bar_->height() - overlap, 0, 0);
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, option);
  }

 private:
  QTabBar* bar_;
};

// Shows a list's entries without their trailing blanks, so the list scrolls
// as far as its longest entry and no further.
class EntryDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    qsizetype end = option->text.size();
    while (end > 0 && option->text[end - 1] == u' ') --end;
    option->text.truncate(end);
  }
};

using layout::MirrorScope;

}  // namespace

// Makes the widget of each kind of control, wires what the user does with it
// to the event runner and keeps how the widget mirrors its control.
class FormView::Builder : public host::ControlVisitor {
 public:
  explicit Builder(FormView& view) : view_(view) {}

  void Visit(host::Label& c) override {
    auto* w = Make<QLabel>(c);
    w->setTextFormat(Qt::PlainText);
    w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w->setWordWrap(true);
    Bind(c, w, [&c, w] { w->setText(Q(c.Caption())); });
  }

  void Visit(host::Frame& c) override {
    auto* w = Make<QGroupBox>(c);
    // Opaque, like a frame lying over the tab strip.
    w->setAutoFillBackground(true);
    Bind(c, w, [&c, w] { w->setTitle(Q(c.Caption())); });
  }

  void Visit(host::Button& c) override {
    auto* w = Make<QPushButton>(c);
    w->setAutoDefault(false);
    QObject::connect(w, &QPushButton::clicked, &view_, [view = &view_, &c] {
      view->UserOn(c, [&c](host::EventRunner& e) { e.Click(c); });
    });
    Bind(c, w, [&c, w] { w->setText(Q(c.Caption())); });
  }

  void Visit(host::TextBox& c) override {
    auto* w = Make<TextBoxEdit>(c);
    w->on_key = [view = &view_, &c](int code) {
      view->UserOn(c, [&c, code](host::EventRunner& e) { e.Key(c, code); });
    };
    QObject::connect(w, &QLineEdit::textEdited, &view_, [view = &view_, &c](const QString& text) {
      view->UserOn(c, [&c, &text](host::EventRunner& e) { e.Type(c, S(text)); });
    });
    Bind(c, w, [&c, w] {
      if (w->text() == Q(c.Text())) return;
      w->setText(Q(c.Text()));
      // A text longer than the box shows its start, as the box shows it.
      w->setCursorPosition(0);
    });
  }

  void Visit(host::CheckBox& c) override {
    auto* w = Make<CheckBoxWidget>(c);
    QObject::connect(w, &QCheckBox::clicked, &view_, [view = &view_, &c, w] {
      const int value = CheckValue(w->checkState());
      view->UserOn(c, [&c, value](host::EventRunner& e) { e.Check(c, value); });
    });
    Bind(c, w, [&c, w] {
      w->setText(Q(c.Caption()));
      w->setCheckState(CheckState(c.Value()));
    });
  }

  void Visit(host::ComboBox& c) override {
    auto* w = Make<QComboBox>(c);
    w->setEditable(true);
    // Typed text never becomes an entry, and nothing completes it.
    w->setInsertPolicy(QComboBox::NoInsert);
    w->setCompleter(nullptr);
    QObject::connect(w, &QComboBox::activated, &view_, [view = &view_, &c](int index) {
      view->UserOn(c, [&c, index](host::EventRunner& e) {
        // Qt also activates the entry whose text was typed; typing already
        // selected it in the model, and typing raises no click.
        if (index == c.ListIndex() && c.Text() == c.List(index)) return;
        e.Pick(c, index);
      });
    });
    QObject::connect(w->lineEdit(), &QLineEdit::textEdited, &view_,
                     [view = &view_, &c](const QString& text) {
                       view->UserOn(c, [&c, &text](host::EventRunner& e) { e.Type(c, S(text)); });
                     });
    Bind(c, w, [&c, w] {
      QLineEdit& edit = *w->lineEdit();
      const QString before = edit.text();
      const int cursor = edit.cursorPosition();
      MirrorEntries(*w, c.Entries());
      if (w->currentIndex() != c.ListIndex()) w->setCurrentIndex(c.ListIndex());
      if (edit.text() != Q(c.Text())) edit.setText(Q(c.Text()));
      // Typing goes on where it was when the text stayed the same; another
      // text shows its start.
      edit.setCursorPosition(edit.text() == before ? cursor : 0);
    });
  }

  void Visit(host::ListBox& c) override {
    auto* w = Make<QListWidget>(c);
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    // Entries of fixed-width columns keep their padding: cut them at the
    // edge, as a list box does, rather than end them in an ellipsis; a
    // longer entry can be scrolled to, or the window made larger.
    w->setTextElideMode(Qt::ElideNone);
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    w->setItemDelegate(new EntryDelegate(w));
    QObject::connect(w, &QListWidget::currentRowChanged, &view_, [view = &view_, &c](int row) {
      view->UserOn(c, [&c, row](host::EventRunner& e) { e.Pick(c, row); });
    });
    QObject::connect(w, &QListWidget::itemDoubleClicked, &view_, [view = &view_, &c] {
      view->UserOn(c, [&c](host::EventRunner& e) { e.DblClick(c); });
    });
    Bind(c, w, [&c, w] {
      MirrorEntries(*w, c.Entries());
      if (c.ListIndex() < 0) {
        w->clearSelection();
        w->setCurrentRow(-1);
      } else if (w->currentRow() != c.ListIndex()) {
        w->setCurrentRow(c.ListIndex());
      }
    });
  }

  void Visit(host::TabStrip& c) override {
    auto* w = Make<TabStripWidget>(c);
    QObject::connect(&w->Bar(), &QTabBar::currentChanged, &view_, [view = &view_, &c](int index) {
      view->UserOn(c, [&c, index](host::EventRunner& e) {
        if (index < 0 || index >= static_cast<int>(c.Tabs().size())) return;
        e.SelectTab(c, c.Tabs()[static_cast<std::size_t>(index)]);
      });
    });
    Bind(c, w, [&c, w] {
      QTabBar& bar = w->Bar();
      bool same = bar.count() == static_cast<int>(c.Tabs().size());
      for (int i = 0; same && i < bar.count(); ++i) {
        same = bar.tabText(i) == Q(c.Tabs()[static_cast<std::size_t>(i)]);
      }
      if (!same) {
        while (bar.count() > 0) bar.removeTab(0);
        for (const std::string& tab : c.Tabs()) bar.addTab(Q(tab));
        w->PlaceBar();
      }
      if (bar.currentIndex() != c.SelectedIndex()) bar.setCurrentIndex(c.SelectedIndex());
      w->update();
    });
  }

  void Visit(host::ColorControl& c) override {
    auto* w = Make<ColorIndexBox>(c);
    w->on_pick = [view = &view_, &c](int index) {
      view->UserOn(c, [&c, index](host::EventRunner& e) { e.PickColor(c, index); });
    };
    Bind(c, w, [&c, w] { w->SetIndex(c.Color()); });
  }

  // A label with an access key passes the focus to the control after it.
  void SetBuddies() {
    const auto& controls = view_.form_.Controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (controls[i]->Kind() != host::ControlKind::kLabel) continue;
      if (!HasAccessKey(controls[i]->Caption())) continue;
      for (std::size_t next = i + 1; next < controls.size(); ++next) {
        const host::ControlKind kind = controls[next]->Kind();
        if (kind == host::ControlKind::kLabel || kind == host::ControlKind::kFrame) continue;
        static_cast<QLabel*>(view_.bindings_.at(controls[i].get()).widget)
            ->setBuddy(view_.bindings_.at(controls[next].get()).widget);
        break;
      }
    }
  }

 private:
  template <typename W>
  W* Make(host::Control& c) {
    QWidget* parent = &view_;
    if (!c.Container().empty()) {
      parent = view_.bindings_.at(view_.form_.Find(c.Container())).widget;
    }
    auto* w = new W(parent);
    w->setObjectName(Q(c.Name()));
    return w;
  }

  void Bind(host::Control& c, QWidget* w, std::function<void()> mirror) {
    view_.bindings_[&c] = Binding{w, std::move(mirror)};
  }

  // Redoes only the entries after those the widget shows already: a list is
  // filled an entry at a time, and rebuilding it whole on each made a refill
  // quadratic in widget work.
  template <typename List>
  static void MirrorEntries(List& w, const std::vector<host::ListEntry>& entries) {
    const int count = static_cast<int>(entries.size());
    int same = 0;
    for (; same < w.count() && same < count; ++same) {
      const host::ListEntry& entry = entries[static_cast<std::size_t>(same)];
      if (ItemText(w, same) != Q(entry.text) || ItemData(w, same) != entry.data) break;
    }
    while (w.count() > same) RemoveLast(w);
    for (int i = same; i < count; ++i) AddItem(w, entries[static_cast<std::size_t>(i)]);
  }
  static void RemoveLast(QComboBox& w) { w.removeItem(w.count() - 1); }
  static void RemoveLast(QListWidget& w) { delete w.takeItem(w.count() - 1); }
  static QString ItemText(QComboBox& w, int i) { return w.itemText(i); }
  static QString ItemText(QListWidget& w, int i) { return w.item(i)->text(); }
  static std::int32_t ItemData(QComboBox& w, int i) { return w.itemData(i).toInt(); }
  static std::int32_t ItemData(QListWidget& w, int i) {
    return w.item(i)->data(Qt::UserRole).toInt();
  }
  static void AddItem(QComboBox& w, const host::ListEntry& entry) {
    w.addItem(Q(entry.text), QVariant(entry.data));
  }
  static void AddItem(QListWidget& w, const host::ListEntry& entry) {
    auto* item = new QListWidgetItem(Q(entry.text), &w);
    item->setData(Qt::UserRole, QVariant(entry.data));
  }

  FormView& view_;
};

FormView::FormView(host::Form& form, QtWindowing& windowing)
    : QWidget(nullptr), form_(form), windowing_(windowing) {
  setObjectName(Q(form.Name()));
  ApplyWindowFlags();
  {
    const MirrorScope scope(mirroring_);
    Builder builder(*this);
    for (const auto& control : form.Controls()) control->Accept(builder);
    builder.SetBuddies();
    for (const auto& control : form.Controls()) Mirror(*control);
    MirrorForm();
  }
  form.AddObserver(*this);
}

FormView::~FormView() {
  // The form may be gone already: only the widgets are let go, and they send
  // nothing back on the way.
  detached_ = true;
  ++mirroring_;
  const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  qDeleteAll(children);
}

QWidget* FormView::WidgetOf(std::string_view control) const {
  const host::Control* model = form_.Find(control);
  if (model == nullptr) return nullptr;
  const auto it = bindings_.find(model);
  return it == bindings_.end() ? nullptr : it->second.widget;
}

void FormView::Detach() {
  if (detached_) return;
  form_.RemoveObserver(*this);
  detached_ = true;
}

void FormView::ShowWindow() {
  if (!shown_before_) {
    shown_before_ = true;
    const QScreen* on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    setGeometry(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), on->availableGeometry()));
  }
  show();
  raise();
  activateWindow();
}

void FormView::KeepOnTop() {
  ApplyWindowFlags();
  raise();
}

void FormView::ControlChanged(host::Control& control) {
  Mirror(control);
}

void FormView::FormChanged(host::Form&) {
  MirrorForm();
}

void FormView::closeEvent(QCloseEvent* event) {
  // Only the model's close handling hides the window.
  event->ignore();
  User([this](host::EventRunner& e) { e.Close(form_); });
}

void FormView::User(const std::function<void(host::EventRunner&)>& action) {
  if (mirroring_ > 0 || detached_) return;
  windowing_.UserEvent(action);
}

void FormView::UserOn(host::Control& control,
                      const std::function<void(host::EventRunner&)>& action) {
  if (mirroring_ > 0 || detached_) return;
  User(action);
  // Whatever the model made of the input is what shows.
  if (!detached_) Mirror(control);
}

void FormView::Mirror(host::Control& control) {
  const auto it = bindings_.find(&control);
  if (it == bindings_.end()) return;
  const MirrorScope scope(mirroring_);
  QWidget& w = *it->second.widget;
  w.setEnabled(control.Enabled());
  w.setVisible(control.Visible());
  it->second.mirror();
  // After the caption: a label's room depends on it.
  w.setGeometry(Placement(control));
}

QRect FormView::Placement(const host::Control& control) const {
  const QScreen& on = screen() != nullptr ? *screen() : *QGuiApplication::primaryScreen();
  const layout::Twips twips(on.logicalDotsPerInchX(), on.logicalDotsPerInchY());
  layout::Room room;
  if (control.Kind() == host::ControlKind::kLabel && !control.Caption().empty()) {
    const QWidget& label = *bindings_.at(&control).widget;
    room.caption = label.fontMetrics().size(Qt::TextShowMnemonic, Q(control.Caption())).width();
  }
  if (form_.BorderStyle() == host::Form::Border::kSizable && !mirrored_size_.isEmpty()) {
    const QSize extra = size() - mirrored_size_;
    room.extra_width = extra.width();
    room.extra_height = extra.height();
  }
  const layout::Pixels at = layout::Placement(form_, control, twips, room);
  return {at.left, at.top, at.width, at.height};
}

void FormView::PlaceControls() {
  const MirrorScope scope(mirroring_);
  for (const auto& [control, binding] : bindings_) binding.widget->setGeometry(Placement(*control));
}

void FormView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (form_.BorderStyle() == host::Form::Border::kSizable) PlaceControls();
}

void FormView::MirrorForm() {
  const MirrorScope scope(mirroring_);
  setWindowTitle(Q(form_.Caption()));
  const Twips twips(screen() != nullptr ? *screen() : *QGuiApplication::primaryScreen());
  const QSize client = twips.Size(form_.Width(), form_.Height());
  if (form_.BorderStyle() == host::Form::Border::kSizable) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The user's own sizing stays until the design's size changes.
    if (client != mirrored_size_) resize(client);
  } else {
    setFixedSize(client);
  }
  mirrored_size_ = client;
  if (form_.BorderStyle() == host::Form::Border::kSizable) PlaceControls();
  ApplyWindowFlags();
}

void FormView::ApplyWindowFlags() {
  Qt::WindowFlags flags = (form_.ShowInTaskbar() ? Qt::Dialog : Qt::Tool) |
                          Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  if (form_.Topmost()) flags |= Qt::WindowStaysOnTopHint;
  if (flags == windowFlags()) return;
  // New flags hide a window; it comes back where it was.
  const bool shown = isVisible();
  setWindowFlags(flags);
  if (shown) show();
}

}  // namespace arv::qt
