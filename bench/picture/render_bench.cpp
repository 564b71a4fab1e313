// The renderer on the demo map of 10 000 and 100 000 trees with a
// DateProblemen presentation drawn (a copy per tree): --picture (read,
// prepare, paint, write the PNG), one frame of the whole map and one of a
// street in a 1200 x 800 view as the map window paints them, and the memory the prepared scene
// takes next to the drawing's own size: the heap it holds, counted by the allocator (the
// resident size of the process also moves with pages the allocator keeps from earlier steps,
// which made it swing by half the file between runs), with the resident growth beside it. Goals:
// picture <= 2 s, whole-map frame <= 100 ms, street frame <= 16 ms, memory <= the drawing's size.
//
//   arv_render_bench [--trees N ...] [--repeat R]
#include <malloc.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/tree_counts.h"
#include "platform/dxf/dxf_cad.h"
#include "platform/picture/picture.h"
#include "platform/picture/renderer.h"
#include "tools/demo/demo.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long long HeapBytes() {
  const struct mallinfo2 heap = mallinfo2();
  return static_cast<long long>(heap.uordblks + heap.hblkhd);
}

long long ResidentKb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long long kb = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atoll(line + 6);
  }
  std::fclose(status);
  return kb;
}

// The demo's trees, each with a coloured copy on the presentation layer, as
// a DateProblemen presentation leaves them.
void AddCopies(const fs::path& drawing) {
  arv::dxf::Drawing map(drawing);
  map.AddLayer(arv::demo::kPresentationLayer);
  std::vector<arv::dxf::Point> points;
  for (std::size_t i = 0; i < 4'000'000; ++i) {
    char handle[24];
    std::snprintf(handle, sizeof handle, "%zX", i);
    const auto entity = map.FindEntity(handle);
    if (!entity || map.EntityType(*entity) != "INSERT") continue;
    if (arv::base::LCase(map.BlockName(*entity)) != "boom") continue;
    points.push_back(map.InsertionPoint(*entity));
  }
  int color = 1;
  for (const arv::dxf::Point& p : points) {
    const auto copy = map.InsertBlock({p.x, p.y, 0}, arv::demo::kTreeBlock, 1, 1, 1, 0);
    map.SetEntityLayer(copy, arv::demo::kPresentationLayer);
    map.SetEntityColor(copy, color = color % 6 + 1);
  }
  map.Save();
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<arv::bench::TreeCounts> counts = arv::bench::ParseTreeCounts(argc, argv, {"-platform", "offscreen"});
  if (!counts) return 2;
  const std::vector<long long>& sizes = counts->trees;
  const int repeat = counts->repeat;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);

  const fs::path folder = arv::bench::FreshFolder("arv-render-bench");
  if (folder.empty()) return 1;
  std::printf("%-8s %9s | %9s %9s | %8s %9s | %8s %8s %8s\n", "trees", "file MB", "picture s",
              "prepare s", "whole ms", "street ms", "scene MB", "ratio", "RSS MB");
  try {
    for (const long long trees : sizes) {
      arv::demo::Options options;
      options.root = folder / std::to_string(trees);
      options.trees = trees;
      options.today = arv::base::DateTime::FromParts(2024, 3, 9);
      options.login = "bench";
      const arv::demo::Result demo = arv::demo::Generate(options);
      AddCopies(demo.drawing);
      const double file_mb = static_cast<double>(fs::file_size(demo.drawing)) / (1 << 20);

      std::vector<double> pictures, prepares, wholes, streets;
      long long scene_kb = 0;
      long long resident_kb = 0;
      for (int r = 0; r < repeat; ++r) {
        auto start = Clock::now();
        arv::picture::RenderPicture(demo.drawing, folder / "kaart.png", {});
        pictures.push_back(Seconds(Clock::now() - start));

        const arv::dxf::Drawing drawing(demo.drawing);
        const long long before = ResidentKb();
        const long long heap_before = HeapBytes();
        start = Clock::now();
        arv::picture::Renderer renderer(arv::picture::SceneOf(drawing));
        // As the map window paints: lines of one pixel.
        renderer.SetPenWidth(1);
        prepares.push_back(Seconds(Clock::now() - start));
        resident_kb = ResidentKb() - before;
        scene_kb = (HeapBytes() - heap_before) / 1024;

        QImage frame(1200, 800, QImage::Format_RGB32);
        const QRectF world = renderer.Extents().value_or(QRectF(0, 0, 1, 1));
        const auto view = [&](const QRectF& area) {
          const double scale = std::min(1200 / area.width(), 800 / area.height());
          return QTransform(scale, 0, 0, -scale, 600 - area.center().x() * scale,
                            400 + area.center().y() * scale);
        };
        const QRectF street(world.center() - QPointF(100, 65), QSizeF(200, 130));
        for (const auto& [area, into] : {std::pair{world, &wholes}, std::pair{street, &streets}}) {
          frame.fill(Qt::white);
          QPainter painter(&frame);
          painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
          start = Clock::now();
          renderer.Paint(painter, view(area), QRectF(0, 0, 1200, 800));
          into->push_back(Seconds(Clock::now() - start) * 1000);
        }
      }
      std::printf("%-8lld %9.1f | %9.2f %9.2f | %8.1f %9.1f | %8.1f %8.2f %8.1f\n", trees, file_mb,
                  Median(pictures), Median(prepares), Median(wholes), Median(streets),
                  static_cast<double>(scene_kb) / 1024,
                  static_cast<double>(scene_kb) / 1024 / file_mb,
                  static_cast<double>(resident_kb) / 1024);
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "arv_render_bench: %s\n", e.what());
    fs::remove_all(folder);
    return 1;
  }
  fs::remove_all(folder);
  std::printf(
      "\nratio = scene MB / file MB; goals: picture <= 2 s, whole <= 100 ms, street <= 16 ms\n");
  return 0;
}
