// One application for all view tests, on the offscreen platform unless the
// environment names another.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/qt_windowing.h"

namespace {

// The offscreen platform says of every raised window that it cannot raise it.
QtMessageHandler qt_handler = nullptr;
void QuietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QStringLiteral("This plugin does not support"))) {
    return;
  }
  qt_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qt_handler = qInstallMessageHandler(QuietOffscreen);
  QApplication application(argc, argv);
  arv::qt::UseDialogLook();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
