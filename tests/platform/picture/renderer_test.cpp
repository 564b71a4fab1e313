// The renderer on drawings held in memory, as the map window has them:
// changes not yet saved show, handles come back as the drawing writes them,
// and a city seen whole is a dot per symbol and an outline per house, in
// drawing order.
#include "platform/picture/renderer.h"

#include <string>

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QImage>

#include "platform/dxf/drawing.h"

namespace arv::picture {
namespace {

// Fonts need an application; the offscreen one needs no display.
void NeedApplication() {
  static int argc = 3;
  static char name[] = "renderer_test";
  static char option[] = "-platform";
  static char offscreen[] = "offscreen";
  static char* argv[] = {name, option, offscreen, nullptr};
  if (QCoreApplication::instance() == nullptr) static QGuiApplication application(argc, argv);
}

// An R12 drawing with a tree block (a circle of radius 1) and the model
// space `entities` (DXF text), on layers Bomen (green) and Pres (red).
std::string Plan(const std::string& entities) {
  return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$HANDSEED\n5\n400\n0\nENDSEC\n"
         "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n5\n2\n70\n3\n"
         "0\nLAYER\n5\n10\n2\n0\n70\n0\n62\n7\n"
         "0\nLAYER\n5\n11\n2\nBomen\n70\n0\n62\n3\n"
         "0\nLAYER\n5\n12\n2\nPres\n70\n0\n62\n1\n0\nENDTAB\n0\nENDSEC\n"
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n5\n20\n8\n0\n2\nBOOM\n70\n0\n10\n0\n20\n0\n30\n0\n"
         "0\nCIRCLE\n5\n21\n8\n0\n62\n0\n10\n0\n20\n0\n30\n0\n40\n1\n0\nENDBLK\n5\n22\n8\n0\n"
         "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
         entities + "0\nENDSEC\n0\nEOF\n";
}

std::string Tree(const std::string& handle, const std::string& layer, double x, double y) {
  return "0\nINSERT\n5\n" + handle + "\n8\n" + layer + "\n2\nBOOM\n10\n" + std::to_string(x) +
         "\n20\n" + std::to_string(y) + "\n30\n0\n";
}

TEST(Renderer, HandlesComeBackAsTheDrawingWritesThem) {
  NeedApplication();
  // Leading zeros and lower case, as some writers give them, next to plain ones.
  const dxf::Drawing drawing(Plan(Tree("00b1", "Bomen", 10, 10) + Tree("B2", "Bomen", 20, 10) +
                                  "0\nLINE\n5\n0c\n8\nBomen\n10\n0\n20\n0\n30\n0\n11\n30\n21\n"
                                  "0\n31\n0\n"),
                             "plan.dxf");
  const Renderer renderer(SceneOf(drawing));
  EXPECT_EQ(renderer.HandlesAt({11, 10}, 0.2), std::vector<std::string>{"00b1"});
  EXPECT_EQ(renderer.HandlesAt({20, 9}, 0.2), std::vector<std::string>{"B2"});
  EXPECT_EQ(renderer.HandlesAt({15, 0}, 0.2), std::vector<std::string>{"0c"});
  EXPECT_EQ(renderer.HandlesInside(QRectF(8, 8, 14, 4)), (std::vector<std::string>{"00b1", "B2"}));
  EXPECT_EQ(renderer.BoundsOf("00b1"), QRectF(9, 9, 2, 2));
  EXPECT_EQ(renderer.BoundsOf("0c"), QRectF(0, 0, 30, 0));
  EXPECT_TRUE(renderer.BoundsOf("B1").isNull()) << "not the handle 00b1";
  EXPECT_TRUE(renderer.BoundsOf("0C").isNull()) << "handles are kept as written";
}

// Paints the whole drawing into a small image, each tree far below a pixel.
QImage Whole(const Renderer& renderer) {
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing);
  // World 0..1000 on 100 pixels, y up.
  renderer.Paint(painter, QTransform(0.1, 0, 0, -0.1, 0, 100), QRectF(0, 0, 100, 100));
  return image;
}

TEST(Renderer, ACitySeenWholeIsDotsAndOutlinesTheLaterOnTop) {
  NeedApplication();
  std::string trees;
  int handle = 0x100;
  const auto next = [&] {
    char text[8];
    std::snprintf(text, sizeof text, "%X", handle++);
    return std::string(text);
  };
  // A row of trees; on the middle one a copy on the presentation layer.
  for (int i = 0; i < 9; ++i) trees += Tree(next(), "Bomen", 105 + 100 * i, 505);
  trees += Tree(next(), "Pres", 505, 505);
  // One on the presentation layer drawn first, hidden by the tree after it.
  trees += Tree(next(), "Pres", 505, 205) + Tree(next(), "Bomen", 505, 205);
  // A house and a fence a few pixels small: the house's outline, the fence's line.
  trees += "0\nPOLYLINE\n5\n" + next() + "\n8\nPres\n66\n1\n70\n1\n10\n0\n20\n0\n30\n0\n";
  for (const auto& [x, y] : {std::pair{300, 300}, {340, 300}, {340, 340}, {300, 340}}) {
    trees += "0\nVERTEX\n8\nPres\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) + "\n";
  }
  trees += "0\nSEQEND\n8\nPres\n";
  trees += "0\nLINE\n5\n" + next() + "\n8\nPres\n10\n600\n20\n300\n11\n640\n21\n300\n";
  dxf::Drawing drawing(Plan(trees), "stad.dxf");
  // Unsaved: a tree added and a layer switched off show at once.
  const dxf::RecordId added = drawing.InsertBlock({705, 805, 0}, "BOOM", 1, 1, 1, 0);
  drawing.SetEntityLayer(added, "Pres");

  for (const double pen : {1.0, 2.0}) {
    SCOPED_TRACE(pen);
    Renderer renderer(SceneOf(drawing));
    renderer.SetPenWidth(pen);
    const QImage image = Whole(renderer);
    const QRgb green = Color(ShownRgb(3)).rgb(), red = Color(ShownRgb(1)).rgb();
    EXPECT_EQ(image.pixel(10, 49), green);
    EXPECT_EQ(image.pixel(90, 49), green);
    EXPECT_EQ(image.pixel(50, 49), red) << "the copy over its tree";
    EXPECT_EQ(image.pixel(50, 79), green) << "the tree over the copy before it";
    EXPECT_EQ(image.pixel(70, 19), red) << "the tree not yet saved";
    EXPECT_EQ(image.pixel(30, 30), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(30, 68), red) << "the house's side";
    EXPECT_EQ(image.pixel(32, 66), red) << "the house's top";
    EXPECT_EQ(image.pixel(32, 68), qRgb(255, 255, 255)) << "inside the house";
    EXPECT_EQ(image.pixel(62, 70), red) << "the fence";

    renderer.layers()[2].on = false;
    ASSERT_EQ(renderer.scene().layers[2].name, "Pres");
    const QImage without = Whole(renderer);
    EXPECT_EQ(without.pixel(50, 49), green);
    EXPECT_EQ(without.pixel(70, 19), qRgb(255, 255, 255));
  }
}

}  // namespace
}  // namespace arv::picture
