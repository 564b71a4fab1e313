// What the view tests share: pixels of twips on the offscreen screen (96
// dpi), a check that a view shows exactly what its form model holds, an
// answerer of message boxes, and a server on a real installation whose
// windowing is the Qt one.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <deque>
#include <map>
#include <optional>

#include "platform/qt/color_index.h"
#include "platform/qt/qt_windowing.h"
#include "tests/automation/server_fixture.h"

namespace arv::qt::testing {

// 15 twips a pixel: the offscreen screen has 96 dpi.
inline int Px(int twips) {
  return static_cast<int>(std::lround(twips / 15.0));
}
inline QRect PxRect(const host::Control& c) {
  return {Px(c.Left()), Px(c.Top()), Px(c.Width()), Px(c.Height())};
}

inline QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

template <typename W>
W* WidgetIn(const FormView& view, const std::string& control) {
  return dynamic_cast<W*>(view.WidgetOf(control));
}

// Walks every control of the form and checks that its widget shows what the
// control holds: place (inside its frame), enabled and visible state, and
// what its kind holds.
class MirrorCheck : public host::ControlVisitor {
 public:
  explicit MirrorCheck(const FormView& view) : view_(view) {}

  static void Expect(const FormView& view) {
    const host::Form& form = view.Model();
    EXPECT_EQ(view.windowTitle(), Q(form.Caption()));
    EXPECT_EQ(view.size(), QSize(Px(form.Width()), Px(form.Height())));
    EXPECT_EQ(view.isVisible(), form.Visible());
    EXPECT_EQ(view.windowFlags().testFlag(Qt::WindowStaysOnTopHint), form.Topmost());
    MirrorCheck check(view);
    for (const auto& control : form.Controls()) control->Accept(check);
  }

  void Visit(host::Label& c) override {
    if (auto* w = Common<QLabel>(c)) {
      EXPECT_EQ(w->text(), Q(c.Caption()));
    }
  }
  void Visit(host::Frame& c) override {
    if (auto* w = Common<QGroupBox>(c)) {
      EXPECT_EQ(w->title(), Q(c.Caption()));
    }
  }
  void Visit(host::Button& c) override {
    if (auto* w = Common<QPushButton>(c)) {
      EXPECT_EQ(w->text(), Q(c.Caption()));
    }
  }
  void Visit(host::TextBox& c) override {
    if (auto* w = Common<QLineEdit>(c)) {
      EXPECT_EQ(w->text(), Q(c.Text()));
    }
  }
  void Visit(host::CheckBox& c) override {
    auto* w = Common<QCheckBox>(c);
    if (w == nullptr) return;
    EXPECT_EQ(w->text(), Q(c.Caption()));
    const Qt::CheckState state[] = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};
    EXPECT_EQ(w->checkState(), state[c.Value()]);
  }
  void Visit(host::ComboBox& c) override {
    auto* w = Common<QComboBox>(c);
    if (w == nullptr) return;
    ASSERT_EQ(w->count(), c.ListCount());
    for (int i = 0; i < c.ListCount(); ++i) {
      EXPECT_EQ(w->itemText(i), Q(c.List(i)));
      EXPECT_EQ(w->itemData(i).toInt(), c.ItemData(i));
    }
    EXPECT_EQ(w->currentIndex(), c.ListIndex());
    EXPECT_EQ(w->currentText(), Q(c.Text()));
  }
  void Visit(host::ListBox& c) override {
    auto* w = Common<QListWidget>(c);
    if (w == nullptr) return;
    ASSERT_EQ(w->count(), c.ListCount());
    for (int i = 0; i < c.ListCount(); ++i) {
      EXPECT_EQ(w->item(i)->text(), Q(c.List(i)));
      EXPECT_EQ(w->item(i)->data(Qt::UserRole).toInt(), c.ItemData(i));
    }
    EXPECT_EQ(w->currentRow(), c.ListIndex());
  }
  void Visit(host::TabStrip& c) override {
    auto* w = Common<QWidget>(c);
    if (w == nullptr) return;
    auto* bar = w->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->count(), static_cast<int>(c.Tabs().size()));
    for (int i = 0; i < bar->count(); ++i) {
      EXPECT_EQ(bar->tabText(i), Q(c.Tabs()[static_cast<std::size_t>(i)]));
    }
    EXPECT_EQ(bar->currentIndex(), c.SelectedIndex());
  }
  void Visit(host::ColorControl& c) override {
    if (auto* w = Common<ColorIndexBox>(c)) {
      EXPECT_EQ(w->Index(), c.Color());
    }
  }

 private:
  template <typename W>
  W* Common(host::Control& c) {
    SCOPED_TRACE(c.Name());
    auto* w = dynamic_cast<W*>(view_.WidgetOf(c.Name()));
    EXPECT_NE(w, nullptr) << "no widget of the right kind";
    if (w == nullptr) return nullptr;
    EXPECT_EQ(w->objectName(), Q(c.Name()));
    const QWidget* parent =
        c.Container().empty() ? static_cast<const QWidget*>(&view_) : view_.WidgetOf(c.Container());
    EXPECT_EQ(w->parentWidget(), parent);
    QRect placed = w->geometry();
    // A label may take room to its right for its caption.
    if (c.Kind() == host::ControlKind::kLabel && placed.width() > PxRect(c).width()) {
      placed.setWidth(PxRect(c).width());
    }
    EXPECT_EQ(placed, PxRect(c)) << "left, top, width, height " << c.Left() << ", " << c.Top()
                                 << ", " << c.Width() << ", " << c.Height();
    EXPECT_EQ(w->isEnabledTo(w->parentWidget()), c.Enabled());
    EXPECT_EQ(!w->isHidden(), c.Visible());
    return w;
  }

  const FormView& view_;
};

// Answers the message boxes that come, in order, with the buttons queued,
// and keeps what each showed. A box with no answer queued stays open.
class BoxAnswers {
 public:
  struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    bool on_top;
    // What each button says, with its access key.
    std::map<QMessageBox::StandardButton, QString> labels;
  };

  BoxAnswers() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }
  void Queue(QMessageBox::StandardButton button) { queued_.push_back({button, {}}); }
  // The answer is the user's key; a key that answers nothing fails the test
  // and closes the box by `otherwise`.
  void QueueKey(Qt::Key key, QMessageBox::StandardButton otherwise) {
    queued_.push_back({otherwise, key});
  }
  const std::vector<Seen>& Boxes() const { return seen_; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Seen& box : seen_) texts.push_back(box.text.toStdString());
    return texts;
  }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || queued_.empty()) return;
    std::map<QMessageBox::StandardButton, QString> labels;
    for (QAbstractButton* button : box->buttons()) {
      labels[box->standardButton(button)] = button->text();
    }
    seen_.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                     box->windowFlags().testFlag(Qt::WindowStaysOnTopHint), labels});
    const Answer answer = queued_.front();
    queued_.pop_front();
    if (answer.key) {
      QTest::keyClick(box, *answer.key);
      // A pressed button clicks itself a moment later.
      if (QTest::qWaitFor([box] { return QApplication::activeModalWidget() != box; }, 1000)) {
        return;
      }
      ADD_FAILURE() << "the key answered nothing in: " << box->text().toStdString();
    }
    box->button(answer.button)->click();
  }

  struct Answer {
    QMessageBox::StandardButton button;
    std::optional<Qt::Key> key;
  };
  QTimer timer_;
  std::deque<Answer> queued_;
  std::vector<Seen> seen_;
};

// The server of the whole-call tests with the real windows in place of the
// scripted windowing; trees 2F and 30 to 33 in the drawing.
class ViewSession : public fixtures::ServerFixture {
 protected:
  ViewSession() {
    for (const char* handle : {"30", "31", "32", "33"}) {
      doc().AddInsert(handle, "BOOM", "Bomen", {1, 2, 0});
    }
  }

  automation::Server& session() {
    if (!connected_) {
      windowing_ = &windows_;
      windows_.Connect(server().Events());
      connected_ = true;
    }
    return server();
  }
  void Open(const std::string& mode, const std::string& handle) {
    doc().previous_selection = {handle};
    session().StartArvelon(mode);
  }
  FormView& View(const char* form) {
    host::Form* model = session().Forms().Find(form);
    FormView* view = model != nullptr ? windows_.ViewOf(*model) : nullptr;
    if (view == nullptr) throw std::runtime_error(std::string("no view of ") + form);
    return *view;
  }
  template <typename W>
  W& Widget(const char* form, const char* control) {
    W* widget = WidgetIn<W>(View(form), control);
    if (widget == nullptr) throw std::runtime_error(std::string("no widget ") + control);
    return *widget;
  }

  void TearDown() override {
    if (windows_.Fault() && !expect_fault_) {
      try {
        std::rethrow_exception(windows_.Fault());
      } catch (const std::exception& fault) {
        ADD_FAILURE() << "a view's event failed: " << fault.what();
      }
    }
  }

  // Destroyed before the fixture's server: its views let go of the forms
  // while those still live.
  QtWindowing windows_;
  bool expect_fault_ = false;
  bool connected_ = false;
};

}  // namespace arv::qt::testing
