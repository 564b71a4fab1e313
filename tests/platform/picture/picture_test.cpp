// Pictures of drawings that ezdxf wrote (tests/platform/picture/
// picture_fixture.py): the colours that must show, and the places that must
// stay blank, at world points located through the drawing's frame, which is
// the one thing painted in its colour; the legend's swatches and text.
#include "platform/picture/picture.h"

#include <stdio.h>
#include <stdlib.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>
#include <QImage>
#include <nlohmann/json.hpp>

#include "platform/dxf/drawing.h"
#include "src/base/error.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_folder.h"

namespace arv::picture {
namespace {

using nlohmann::json;
using test_support::ErrorOf;
using test_support::TempFolder;

// Largest difference per colour channel still taken as a match, so colours a little off from the
// fixture's still count.
constexpr int kTolerance = 8;

// Runs the fixture script, which writes the drawing to the path among its arguments and prints
// JSON describing it; stderr is merged so a failure's text lands in the exception, and a nonzero
// exit throws before any parsing.
json Fixture(const std::string& arguments) {
  const char* source = std::getenv("ARV_SOURCE_DIR");
  if (source == nullptr) throw std::runtime_error("ARV_SOURCE_DIR is not set");
  // Debian's own python3, which has ezdxf; not whatever python3 is first on PATH.
  const std::string command = std::string("/usr/bin/python3 '") + source +
                              "/tests/platform/picture/picture_fixture.py' " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string output;
  std::array<char, 65536> buffer{};
  // Reads in 64 KiB chunks until fread returns 0 at the end of output.
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    output.append(buffer.data(), n);
  }
  if (::pclose(pipe) != 0) throw std::runtime_error(command + " failed:\n" + output);
  return json::parse(output);
}

// Single quotes keep a path with a blank, such as "Noord 12.dxf", as one shell argument.
std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// rgb is a JSON array of red, green and blue; every channel must be within kTolerance.
bool Matches(QRgb pixel, const json& rgb) {
  return std::abs(qRed(pixel) - rgb[0].get<int>()) <= kTolerance &&
         std::abs(qGreen(pixel) - rgb[1].get<int>()) <= kTolerance &&
         std::abs(qBlue(pixel) - rgb[2].get<int>()) <= kTolerance;
}

// A copy of a picture to be looked at.
void Keep(const std::filesystem::path& png, const std::string& name) {
  // ARV_GRAB_DIR comes from the build; an earlier copy of the same name is replaced.
  std::filesystem::create_directories(ARV_GRAB_DIR);
  std::filesystem::copy_file(png, std::filesystem::path(ARV_GRAB_DIR) / name,
                             std::filesystem::copy_options::overwrite_existing);
}

// Near white: every channel at 247 or more.
bool White(QRgb pixel) {
  return std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >= 255 - kTolerance;
}

// World to pixel, from where the frame's sides were painted: a line two
// pixels wide has its full colour on the pixels next to its middle.
class Located {
 public:
  // frame holds the world left, bottom and right; the painted frame is the bounding box of every
  // pixel in frame_rgb. Only widths set the scale, so both axes are taken as scaled alike, which
  // the known-drawing test checks through the aspect ratio.
  Located(const QImage& image, const json& fixture) : image_(image) {
    const json& frame = fixture["frame"];
    world_left_ = frame[0];
    world_bottom_ = frame[1];
    world_width_ = frame[2].get<double>() - world_left_;
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (!Matches(image.pixel(x, y), fixture["frame_rgb"])) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    // No pixel matched, so right kept its start value of -1.
    if (right < 0) throw std::runtime_error("the frame is not painted");
    // Adding 0.5 moves each edge to its pixel's centre.
    pixels_ = QRectF(QPointF(left + 0.5, top + 0.5), QPointF(right + 0.5, bottom + 0.5));
  }

  const QRectF& Frame() const { return pixels_; }
  // With the frame from pixel 50.5 to 950.5 and a world width of 200, the scale is 900 / 200 = 4.5
  // pixels per unit.
  double Scale() const { return pixels_.width() / world_width_; }
  QPointF Pixel(double x, double y) const {
    // Image rows grow downward, so y is measured up from the frame's bottom: at a scale of 4.5, a
    // point 10 units above world_bottom_ lands 45 pixels above it.
    return {pixels_.left() + (x - world_left_) * Scale(),
            pixels_.bottom() - (y - world_bottom_) * Scale()};
  }

  // Whether the colour (or, for null, anything at all) is painted within
  // `radius` drawing units, but at least a few pixels, of the point.
  bool Shows(const json& at, double radius, const json& rgb) const {
    const QPointF center = Pixel(at[0], at[1]);
    // At least 3 pixels, so a small radius on a coarse picture still covers some pixels.
    const double reach = std::max(3.0, radius * Scale());
    for (int y = static_cast<int>(center.y() - reach); y <= center.y() + reach; ++y) {
      for (int x = static_cast<int>(center.x() - reach); x <= center.x() + reach; ++x) {
        // Only pixels inside the image whose centres lie within reach count: a circle within the
        // square the loops walk.
        if (!image_.valid(x, y) || std::hypot(x + 0.5 - center.x(), y + 0.5 - center.y()) > reach)
          continue;
        const QRgb pixel = image_.pixel(x, y);
        // A null colour asks whether anything at all is painted, taken as any pixel not near
        // white.
        if (rgb.is_null() ? !White(pixel) : Matches(pixel, rgb)) return true;
      }
    }
    return false;
  }

 private:
  const QImage& image_;
  double world_left_ = 0;
  double world_bottom_ = 0;
  double world_width_ = 1;
  QRectF pixels_;
};

// A probe with a colour must show it; one with a null colour must find nothing painted, which is
// why shows must differ from blank.
void ExpectProbes(const Located& located, const json& probes) {
  ASSERT_FALSE(probes.empty());
  for (const json& probe : probes) {
    const bool blank = probe["rgb"].is_null();
    const bool shows = located.Shows(probe["at"], probe["radius"], probe["rgb"]);
    EXPECT_NE(shows, blank) << probe["what"].get<std::string>() << " at " << probe["at"]
                            << (blank ? ": something is painted"
                                      : ": not in " + probe["rgb"].dump());
  }
}

// Each entry's swatch, a solid square below the frame, with dark text right
// of it.
void ExpectLegend(const QImage& image, const Located& located,
                  const std::vector<LegendEntry>& legend, const std::vector<json>& colors) {
  // For each entry, the first 10 by 10 square wholly in its colour, at least two rows below the
  // frame, counts as its swatch.
  constexpr int kSide = 10;
  for (std::size_t i = 0; i < legend.size(); ++i) {
    const auto solid = [&](int x0, int y0) {
      for (int y = y0; y < y0 + kSide; ++y) {
        for (int x = x0; x < x0 + kSide; ++x) {
          if (!image.valid(x, y) || !Matches(image.pixel(x, y), colors[i])) return false;
        }
      }
      return true;
    };
    bool found = false;
    for (int y = static_cast<int>(located.Frame().bottom()) + 2; y < image.height() && !found;
         ++y) {
      for (int x = 0; x < image.width() && !found; ++x) {
        if (!solid(x, y)) continue;
        found = true;
        int end = x;
        while (image.valid(end, y) && Matches(image.pixel(end, y), colors[i])) ++end;
        int ink = 0;
        // Dark means every channel under 90; more than 20 such pixels in a band up to 200 wide
        // right of the swatch, reaching 4 rows above and below it, count as its text.
        for (int ty = y - 4; ty < y + kSide + 4; ++ty) {
          for (int tx = end + 2; tx < std::min(image.width(), end + 200); ++tx) {
            const QRgb p = image.pixel(tx, ty);
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) < 90) ++ink;
          }
        }
        EXPECT_GT(ink, 20) << "no text beside the swatch of " << legend[i].label;
      }
    }
    // Only the first swatch found is checked, since found stops both loops.
    EXPECT_TRUE(found) << "no swatch for " << legend[i].label << " in " << colors[i];
  }
}

class PictureTest : public ::testing::Test {
 protected:
  // What the caller may not have: a display, or a choice of Qt platform.
  PictureTest() {
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
  }

  TempFolder folder_;
};

// Run once per DXF version the script writes.
class KnownDrawing : public PictureTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(KnownDrawing, ShowsWhatIsVisibleInItsColours) {
  const std::filesystem::path dxf = folder_ / "Noord 12.dxf";
  // The script writes the known drawing at that version to dxf and describes its frame and probes.
  const json fixture = Fixture("known " + Quoted(dxf) + " " + GetParam());
  const std::filesystem::path png = folder_ / "out" / "Noord 12.png";
  std::filesystem::create_directory(folder_ / "out");
  // Colour indexes 3, 1 and 7 are checked below as green, red and black; the second label has
  // letters outside ASCII.
  const std::vector<LegendEntry> legend = {
      {"Gezond", 3, 120}, {"Zorgelijk \u00E9\u00E8n", 1, 7}, {"Dood", 7, 2}};
  RenderPicture(dxf, png, legend, 1000);

  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / "out"),
                          std::filesystem::directory_iterator()),
            1)
      << "only the picture is left in its folder";
  QImage image(QString::fromStdString(png.string()));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 1000);
  const Located located(image, fixture);
  const QRectF& frame = located.Frame();
  // The known drawing's frame is expected twice as wide as high; with the margin, centring and
  // fill checks this shows the picture is fitted to it.
  EXPECT_NEAR(frame.width() / frame.height(), 2.0, 0.02) << "the aspect ratio is kept";
  EXPECT_GT(frame.left(), 10) << "a margin around the drawing";
  EXPECT_NEAR(frame.left(), image.width() - frame.right(), 2) << "centred";
  EXPECT_GT(frame.width(), 0.85 * image.width()) << "fitted to the drawing";
  ExpectProbes(located, fixture["probes"]);
  ExpectLegend(image, located, legend, {{0, 255, 0}, {255, 0, 0}, {0, 0, 0}});
  Keep(png, std::string("known-") + GetParam() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Versions, KnownDrawing, ::testing::Values("R12", "R2018"));

TEST_F(PictureTest, ShowsTheTreesOfADistrictAtMapCoordinates) {
  const std::filesystem::path dxf = folder_ / "wijk.dxf";
  const json fixture = Fixture("town " + Quoted(dxf));
  std::vector<LegendEntry> legend;
  std::vector<json> colors;
  for (const json& entry : fixture["legend"]) {
    // The town fixture gives each legend entry's label, colour index, count and the colour it must
    // paint in.
    legend.push_back({entry["label"], entry["color_index"], entry["count"]});
    colors.push_back(entry["rgb"]);
  }
  const std::filesystem::path png = folder_ / "wijk.png";
  RenderPicture(dxf, png, legend);

  QImage image(QString::fromStdString(png.string()));
  // No width was passed, and the picture must come out 1600 wide.
  ASSERT_EQ(image.width(), 1600);
  const Located located(image, fixture);
  ExpectProbes(located, fixture["probes"]);
  ExpectLegend(image, located, legend, colors);
  Keep(png, "town.png");
}

TEST_F(PictureTest, ShowsAPlanWithHatchesNestedBlocksCurvesAndDimensions) {
  const std::filesystem::path dxf = folder_ / "park.dxf";
  const json fixture = Fixture("plan " + Quoted(dxf));
  const std::filesystem::path png = folder_ / "park.png";
  RenderPicture(dxf, png, {}, 1200);
  QImage image(QString::fromStdString(png.string()));
  ASSERT_FALSE(image.isNull());
  // Only the probes: this plan is painted with an empty legend.
  ExpectProbes(Located(image, fixture), fixture["probes"]);
  Keep(png, "park.png");
}

// Every drawing of the project's own fixtures is painted, or refused only
// when the drawing itself cannot be read: nothing the reader takes may stop
// the painter.
TEST_F(PictureTest, PaintsEveryDrawingTheReaderTakes) {
  const char* source = std::getenv("ARV_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  int painted = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(source) / "fuzz/corpus/dxf")) {
    const std::filesystem::path& dxf = entry.path();
    SCOPED_TRACE(dxf.string());
    std::string refused;
    try {
      // A file counts as readable only if a dxf::Drawing can be built from it; RenderPicture must
      // then succeed, and otherwise fail with that exact message.
      const dxf::Drawing drawing(dxf);
    } catch (const base::Error& error) {
      refused = error.what();
    }
    const std::filesystem::path png = folder_ / (dxf.stem().string() + ".png");
    const std::string error = ErrorOf([&] { RenderPicture(dxf, png, {}, 400); });
    EXPECT_EQ(error, refused.empty() ? "no error" : refused);
    if (!refused.empty()) continue;
    ++painted;
    Keep(png, "corpus-" + dxf.stem().string() + ".png");
  }
  // More than 10 painted keeps the test from passing on a corpus the reader mostly refuses.
  EXPECT_GT(painted, 10);
}

TEST_F(PictureTest, NamesWhatCannotBeDoneAndKeepsAnEarlierPicture) {
  const std::filesystem::path dxf = folder_ / "plan.dxf";
  Fixture("known " + Quoted(dxf) + " R2018");
  const std::filesystem::path png = folder_ / "plan.png";
  // The picture every later case must leave alone, as checked at the end.
  RenderPicture(dxf, png, {}, 200);
  const std::string earlier = ReadBytes(png);

  const std::string bytes = ReadBytes(dxf);
  // Cut after a whole tag halfway through.
  const std::size_t cut = bytes.find("\n  0\n", bytes.size() / 2) + 1;
  // The +1 above keeps the newline, so the cut file ends right after a whole tag, before its next
  // code 0 line.
  std::ofstream(folder_ / "cut.dxf", std::ios::binary) << bytes.substr(0, cut);
  std::ofstream(folder_ / "binary.dxf", std::ios::binary) << "AutoCAD Binary DXF\r\n\x1a";
  const std::string folder = folder_.path().string();
  struct Case {
    std::filesystem::path dxf;
    std::filesystem::path png;
    std::vector<LegendEntry> legend;
    int width;
    std::string message;  // the start of the error; * stands for a number
  };
  const Case cases[] = {
      {folder_ / "cut.dxf",
       png,
       {},
       200,
       folder + "/cut.dxf, line *: the file ends inside the section"},
      {folder_ / "binary.dxf",
       png,
       {},
       200,
       folder + "/binary.dxf is a binary DXF file; only ASCII DXF can be read"},
      {folder_ / "none.dxf",
       png,
       {},
       200,
       "cannot read the drawing " + folder + "/none.dxf: cannot open"},
      {dxf,
       folder_ / "no folder" / "plan.png",
       {},
       200,
       "Cannot write the picture " + folder + "/no folder/plan.png: "},
      {dxf,
       png,
       {},
       10,
       "The picture of " + folder +
           "/plan.dxf cannot be 10 pixels wide: the width must be 64 to 16384"},
      {dxf,
       png,
       {{"Ziek", 256, 1}},
       200,
       "The legend entry \"Ziek\" has the colour index 256, which is not one of 1 to 255"},
  };
  for (const Case& c : cases) {
    std::string error = ErrorOf([&] { RenderPicture(c.dxf, c.png, c.legend, c.width); });
    if (const std::size_t star = c.message.find('*'); star != std::string::npos) {
      const std::size_t digits = error.find_first_not_of("0123456789", star);
      if (digits != star && digits != std::string::npos) error.replace(star, digits - star, "*");
    }
    // Only the start is compared, so the reason after "Cannot write the picture ...: " may be any
    // text.
    EXPECT_EQ(error.substr(0, c.message.size()), c.message);
  }
  // None of the failing calls touched the earlier picture.
  EXPECT_EQ(ReadBytes(png), earlier);
}

}  // namespace
}  // namespace arv::picture
