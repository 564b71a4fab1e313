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

#include "platform/dxf/dxf_cad.h"

namespace {

std::string Hex(std::uint64_t value) {
  char buffer[20];
  std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
  return buffer;
}

// An R2018 drawing with `trees` tree symbols on layer Bomen, as the tag
// layout a CAD program writes (codes right-aligned, LF line ends).
std::string TreeDrawing(std::size_t trees) {
  std::string t;
  const auto tag = [&t](int code, const std::string& value) {
    char code_text[8];
    std::snprintf(code_text, sizeof code_text, "%3d\n", code);
    t += code_text;
    t += value;
    t += '\n';
  };
  const std::uint64_t first = 0x100;
  tag(0, "SECTION");
  tag(2, "HEADER");
  tag(9, "$ACADVER");
  tag(1, "AC1032");
  tag(9, "$CLAYER");
  tag(8, "0");
  tag(9, "$HANDSEED");
  tag(5, Hex(first + 2 * trees));
  tag(0, "ENDSEC");
  tag(0, "SECTION");
  tag(2, "TABLES");
  tag(0, "TABLE");
  tag(2, "LAYER");
  tag(5, "2");
  tag(330, "0");
  tag(100, "AcDbSymbolTable");
  tag(70, "3");
  const std::pair<const char*, const char*> layers[] = {
      {"10", "0"}, {"11", "Bomen"}, {"12", "gr_present"}};
  for (const auto& [handle, name] : layers) {
    tag(0, "LAYER");
    tag(5, handle);
    tag(330, "2");
    tag(100, "AcDbSymbolTableRecord");
    tag(100, "AcDbLayerTableRecord");
    tag(2, name);
    tag(70, "0");
    tag(62, "7");
    tag(6, "Continuous");
  }
  tag(0, "ENDTAB");
  tag(0, "TABLE");
  tag(2, "BLOCK_RECORD");
  tag(5, "1");
  tag(330, "0");
  tag(100, "AcDbSymbolTable");
  tag(70, "2");
  const std::pair<const char*, const char*> records[] = {{"1F", "*Model_Space"}, {"20", "BOOM"}};
  for (const auto& [handle, name] : records) {
    tag(0, "BLOCK_RECORD");
    tag(5, handle);
    tag(330, "1");
    tag(100, "AcDbSymbolTableRecord");
    tag(100, "AcDbBlockTableRecord");
    tag(2, name);
  }
  tag(0, "ENDTAB");
  tag(0, "ENDSEC");
  tag(0, "SECTION");
  tag(2, "BLOCKS");
  tag(0, "BLOCK");
  tag(5, "21");
  tag(330, "20");
  tag(100, "AcDbEntity");
  tag(8, "0");
  tag(100, "AcDbBlockBegin");
  tag(2, "BOOM");
  tag(70, "0");
  tag(10, "0.0");
  tag(20, "0.0");
  tag(30, "0.0");
  tag(0, "CIRCLE");
  tag(5, "22");
  tag(330, "20");
  tag(100, "AcDbEntity");
  tag(8, "0");
  tag(100, "AcDbCircle");
  tag(10, "0.0");
  tag(20, "0.0");
  tag(30, "0.0");
  tag(40, "1.5");
  tag(0, "ENDBLK");
  tag(5, "23");
  tag(330, "20");
  tag(100, "AcDbEntity");
  tag(8, "0");
  tag(100, "AcDbBlockEnd");
  tag(0, "ENDSEC");
  tag(0, "SECTION");
  tag(2, "ENTITIES");
  for (std::size_t i = 0; i < trees; ++i) {
    tag(0, "INSERT");
    tag(5, Hex(first + i));
    tag(330, "1F");
    tag(100, "AcDbEntity");
    tag(8, "Bomen");
    tag(100, "AcDbBlockReference");
    tag(2, "BOOM");
    tag(10, std::to_string(155000.0 + static_cast<double>(i % 1000) * 1.25));
    tag(20, std::to_string(463000.0 + static_cast<double>(i / 1000) * 1.25));
    tag(30, "0.0");
  }
  tag(0, "ENDSEC");
  tag(0, "EOF");
  return t;
}

// One file per size, written once, in a folder removed at exit.
const std::filesystem::path& DrawingFile(std::size_t trees) {
  static std::filesystem::path folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "arv-dxf-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    std::atexit([] { std::filesystem::remove_all(folder); });
    return std::filesystem::path(pattern);
  }();
  static std::map<std::size_t, std::filesystem::path> files;
  auto& path = files[trees];
  if (path.empty()) {
    path = folder / ("trees-" + std::to_string(trees) + ".dxf");
    std::ofstream(path, std::ios::binary) << TreeDrawing(trees);
  }
  return path;
}

std::vector<std::string> Handles(std::size_t trees) {
  std::vector<std::string> handles;
  for (std::size_t i = 0; i < trees; ++i) handles.push_back(Hex(0x100 + i));
  return handles;
}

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

void BM_Load(benchmark::State& state) {
  const auto trees = static_cast<std::size_t>(state.range(0));
  const auto& path = DrawingFile(trees);
  for (auto _ : state) {
    arv::dxf::Drawing drawing(path);
    benchmark::DoNotOptimize(drawing.LayerCount());
  }
  state.SetComplexityN(state.range(0));
}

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
