#include "platform/qt/qt_windowing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <stdexcept>

namespace arv::qt {

namespace {

// The program's name, the title of its boxes. Not the application's display
// name: Qt adds that to every window title, and the dialogs' titles are
// their captions alone.
constexpr char kProgramName[] = "Arvelon";

// A box of the program: its name as the title, no icon, above the dialogs,
// the text as it stands, and the buttons of a question in Dutch.
int ShowBox(std::string_view text, QMessageBox::StandardButtons buttons,
            QMessageBox::StandardButton default_button) {
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // The texts break their lines the Windows way.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kProgramName), shown, buttons);
  box.setTextFormat(Qt::PlainText);
  if (QAbstractButton* yes = box.button(QMessageBox::Yes)) yes->setText(QStringLiteral("&Ja"));
  if (QAbstractButton* no = box.button(QMessageBox::No)) no->setText(QStringLiteral("&Nee"));
  box.setDefaultButton(default_button);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.setObjectName(QStringLiteral("MsgBox"));
  return box.exec();
}

}  // namespace

void UseDialogLook() {
  QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"));
  if (classic != nullptr) QApplication::setStyle(classic);
  // The dialogs were laid out for an 8-point sans serif at 96 dpi, whose
  // captions run about five pixels a letter. Liberation Sans (Arial's
  // metrics) at 8 points narrowed to 95% runs the same, so every caption
  // fits the room the design gave it; DejaVu Sans, the other font every
  // machine of ours has, is wider and only stands in.
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  font.setStretch(95);
  QApplication::setFont(font);

  // Disabled inputs still show the tree's data (the latest inspection in
  // the properties mode, the species chosen by search): grey, as disabled
  // text is, but dark enough to read on the grey of a disabled box.
  QPalette palette = classic != nullptr ? classic->standardPalette() : QApplication::palette();
  const QColor readable(0x44, 0x44, 0x44);
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, readable);
  }
  QApplication::setPalette(palette);
}

QtWindowing::QtWindowing() = default;

QtWindowing::~QtWindowing() = default;

host::EventRunner& QtWindowing::Events() const {
  if (events_ == nullptr) throw std::logic_error("the windows have no event runner");
  return *events_;
}

void QtWindowing::MsgBox(std::string_view text) {
  ShowBox(text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtWindowing::AskYesNo(std::string_view text) {
  return ShowBox(text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

void QtWindowing::Unload(host::Form& form) {
  Hide(form);
  const auto it = views_.find(&form);
  if (it == views_.end()) return;
  it->second->Detach();
  unloaded_.push_back(std::move(it->second));
  views_.erase(it);
}

FormView* QtWindowing::ViewOf(const host::Form& form) const {
  const auto it = views_.find(&form);
  return it == views_.end() ? nullptr : it->second.get();
}

bool QtWindowing::AnyShown() const {
  for (const auto& [form, view] : views_) {
    if (form->Visible()) return true;
  }
  return false;
}

void QtWindowing::UserEvent(const std::function<void(host::EventRunner&)>& action) {
  ++events_running_;
  try {
    action(Events());
  } catch (...) {
    if (!fault_) fault_ = std::current_exception();
  }
  --events_running_;
  // An event may run inside another (a box's own loop): the outermost one
  // decides whether the session goes on.
  if (events_running_ > 0) return;
  if ((fault_ || !AnyShown()) && done_) done_();
}

void QtWindowing::OnShow(host::Form& form) {
  ViewFor(form).ShowWindow();
}

void QtWindowing::OnHide(host::Form& form) {
  if (FormView* view = ViewOf(form)) view->hide();
}

void QtWindowing::OnTopmost(host::Form& form) {
  ViewFor(form).KeepOnTop();
}

FormView& QtWindowing::ViewFor(host::Form& form) {
  auto& view = views_[&form];
  if (!view) view = std::make_unique<FormView>(form, *this);
  return *view;
}

}  // namespace arv::qt
