// Peak memory of a presentation run on a large map, as a multiple of the
// file's size: load, draw coloured copies of the first trees, save. Memory
// is no timing, so it is measured here rather than in the benchmark:
//
//   arv_dxf_peak make FILE MEGABYTES   writes a tree map of about that size
//   arv_dxf_peak run FILE [COPIES]     runs on a copy of FILE, prints peaks;
//                                      exit status 1 when the peak passes
//                                      three times the file's size
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/dxf/tree_drawing.h"
#include "platform/dxf/dxf_cad.h"

namespace {

double PeakMegabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux gives kilobytes
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Make(const std::filesystem::path& path, double megabytes) {
  // One tree symbol takes about 129 bytes.
  const auto trees = static_cast<std::size_t>(megabytes * 1e6 / 129);
  std::ofstream(path, std::ios::binary) << arv::dxf::bench::TreeDrawing(trees);
  std::printf("%s: %zu trees, %.1f MB\n", path.c_str(), trees,
              static_cast<double>(std::filesystem::file_size(path)) / 1e6);
  return 0;
}

int Run(const std::filesystem::path& source, std::size_t copies) {
  const std::filesystem::path path = source.string() + ".run.dxf";
  std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
  const double size = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  const double at_start = PeakMegabytes();

  auto start = std::chrono::steady_clock::now();
  arv::dxf::DxfCad cad(path);
  const double load_seconds = SecondsSince(start);
  const double after_load = PeakMegabytes();

  start = std::chrono::steady_clock::now();
  const auto doc = cad.GetObject("AutoCAD.Application")->ActiveDocument();
  for (std::size_t i = 0; i < copies; ++i) {
    const auto tree = doc->HandleToObject(arv::dxf::bench::Hex(0x100 + i));
    if (!tree) break;
    const arv::host::Point3 p = tree->InsertionPoint();
    const auto copy = doc->InsertBlock({p.x, p.y, 0}, "BOOM", 1, 1, 1, 0);
    copy->SetLayer("gr_present");
    copy->SetColor(1 + static_cast<int>(i % 6));
  }
  const double copy_seconds = SecondsSince(start);

  start = std::chrono::steady_clock::now();
  cad.drawing().Save();
  const double save_seconds = SecondsSince(start);
  const double after_save = PeakMegabytes();
  std::filesystem::remove(path);

  std::printf(
      "file %.1f MiB; peak RSS at start %.1f MiB, after load %.1f MiB (%.2fx), "
      "after %zu copies and save %.1f MiB (%.2fx)\n",
      size, at_start, after_load, after_load / size, copies, after_save, after_save / size);
  std::printf("load %.2f s, copies %.2f s, save %.2f s\n", load_seconds, copy_seconds,
              save_seconds);
  if (after_save > 3 * size) {
    std::printf("the peak passes three times the file's size\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 4) return Make(argv[2], std::atof(argv[3]));
    if (mode == "run" && (argc == 3 || argc == 4)) {
      return Run(argv[2], argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 10000);
    }
    std::fprintf(stderr, "usage: %s make FILE MEGABYTES | run FILE [COPIES]\n", argv[0]);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
