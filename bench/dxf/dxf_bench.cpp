// The presentation run on a large map, phase by phase: load a drawing with N
// tree symbols, draw N coloured copies through the CAD host seam, save. Run
// for 10 000 and 100 000 trees; the reported complexity shows the growth.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/dxf/tree_drawing.h"
#include "platform/dxf/dxf_cad.h"

namespace {

using arv::dxf::bench::Hex;
using arv::dxf::bench::TreeDrawing;

// One file per size, written once, in a folder removed at exit.
const std::filesystem::path& DrawingFile(std::size_t trees) {
  // The folder is made once per process by this lambda-initialised static: mkdtemp fills in the
  // six X's of the pattern in place, so the pattern string itself becomes the new folder's path.
  static const std::filesystem::path folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "arv-dxf-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return std::filesystem::path(pattern);
  }();
  // Registered once the path is made, so it runs before the path is destroyed.
  [[maybe_unused]] static const bool removed_at_exit =
      std::atexit([] { std::filesystem::remove_all(folder); }) == 0;
  // Written files, cached by tree count. operator[] inserts an empty path the first time a size is
  // asked for, and that empty path is the cue to write the drawing, so each size is generated once
  // however many benchmarks use it.
  static std::map<std::size_t, std::filesystem::path> files;
  auto& path = files[trees];
  if (path.empty()) {
    path = folder / ("trees-" + std::to_string(trees) + ".dxf");
    std::ofstream(path, std::ios::binary) << TreeDrawing(trees);
  }
  return path;
}

// The handles TreeDrawing gives its tree inserts, in upper-case hex from 0x100 upward: for 3 trees
// they are "100", "101" and "102".
std::vector<std::string> Handles(std::size_t trees) {
  std::vector<std::string> handles;
  for (std::size_t i = 0; i < trees; ++i) handles.push_back(Hex(0x100 + i));
  return handles;
}

// For each handle this looks up the tree and inserts a BOOM copy at its point on gr_present.
// Colours cycle through 1 to 6: the seventh copy gets 1 + 6 % 6 = 1 again.
void DrawCopies(arv::dxf::DxfCad& cad, const std::vector<std::string>& handles) {
  const auto doc = cad.GetObject("AutoCAD.Application")->ActiveDocument();
  int colour = 0;
  for (const std::string& handle : handles) {
    const auto tree = doc->HandleToObject(handle);
    const arv::host::Point3 p = tree->InsertionPoint();
    const auto copy = doc->InsertBlock({p.x, p.y, 0}, "BOOM", 1, 1, 1, 0);
    copy->SetLayer("gr_present");
    copy->SetColor(1 + colour++ % 6);
    copy->Update();
  }
}

// Only parsing the file is timed. LayerCount goes through DoNotOptimize so the load cannot be
// dropped as unused.
void BM_Load(benchmark::State& state) {
  const auto trees = static_cast<std::size_t>(state.range(0));
  const auto& path = DrawingFile(trees);
  for (auto _ : state) {
    arv::dxf::Drawing drawing(path);
    benchmark::DoNotOptimize(drawing.LayerCount());
  }
  // The tree count is the N that the oN complexity fit below works from.
  state.SetComplexityN(state.range(0));
}

// Each iteration builds a fresh DxfCad, so copies from earlier iterations never enlarge the
// drawing. Building and destroying it are paused, so only the lookups and inserts are timed.
void BM_InsertCopies(benchmark::State& state) {
  const auto trees = static_cast<std::size_t>(state.range(0));
  const auto& path = DrawingFile(trees);
  const auto handles = Handles(trees);
  for (auto _ : state) {
    state.PauseTiming();
    auto cad = std::make_unique<arv::dxf::DxfCad>(path);
    state.ResumeTiming();
    DrawCopies(*cad, handles);
    state.PauseTiming();
    cad.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

// The copies are drawn without timing into a copy of the file, so only Save is measured and the
// shared source drawing stays unchanged for the other benchmarks.
void BM_Save(benchmark::State& state) {
  const auto trees = static_cast<std::size_t>(state.range(0));
  const auto& path = DrawingFile(trees);
  const auto handles = Handles(trees);
  const std::filesystem::path copy = path.string() + ".saved.dxf";
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    auto cad = std::make_unique<arv::dxf::DxfCad>(copy);
    DrawCopies(*cad, handles);
    state.ResumeTiming();
    cad->drawing().Save();
    state.PauseTiming();
    cad.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_Load)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_InsertCopies)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_Save)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
