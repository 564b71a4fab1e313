// The drawing both DXF benchmark programs work on: an R2018 map with N tree
// symbols on layer Bomen, in the tag layout a CAD program writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace arv::dxf::bench {

// Upper-case hexadecimal with no prefix or padding, as the drawing's handles are written: 256
// gives "100". Twenty characters hold the at most 16 digits of a 64-bit value and the terminator.
inline std::string Hex(std::uint64_t value) {
  char buffer[20];
  std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(value));
  return buffer;
}

// An R2018 drawing with `trees` tree symbols on layer Bomen, as the tag
// layout a CAD program writes (codes right-aligned, LF line ends).
inline std::string TreeDrawing(std::size_t trees) {
  // The whole file text. Each call of tag appends one group: the code line, then the value line,
  // each ended by LF.
  std::string t;
  const auto tag = [&t](int code, const std::string& value) {
    char code_text[8];
    // "%3d" right-aligns the code in three columns, so 0 becomes "  0" while 330 fills the width.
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
  // The handle seed must be above every handle in the file. Tree handles run from first to first +
  // trees - 1, and the table and block handles are all below 0x100, so first + 2 * trees is above
  // all of them: for 10 trees it is 0x114.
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
  // Three layer records with handles 10, 11 and 12. Each names the LAYER table (handle 2) as its
  // owner in group 330.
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
  // Model space has handle 1F, which every tree insert names as its owner. BOOM's record has
  // handle 20, which the BLOCK, CIRCLE and ENDBLK below name as their owner.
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
  // The BOOM block holds one circle of radius 1.5 at the block's origin.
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
  // Tree i gets handle first + i, the same value the benchmarks rebuild with Hex(0x100 + i) to
  // find it again.
  for (std::size_t i = 0; i < trees; ++i) {
    tag(0, "INSERT");
    tag(5, Hex(first + i));
    tag(330, "1F");
    tag(100, "AcDbEntity");
    tag(8, "Bomen");
    tag(100, "AcDbBlockReference");
    tag(2, "BOOM");
    // The trees lie on a grid of 1000 columns, 1.25 apart in both directions. Tree 2503 is in
    // column 503 and row 2, so x = 155628.75 and y = 463002.5; to_string writes six decimals.
    tag(10, std::to_string(155000.0 + static_cast<double>(i % 1000) * 1.25));
    tag(20, std::to_string(463000.0 + static_cast<double>(i / 1000) * 1.25));
    tag(30, "0.0");
  }
  tag(0, "ENDSEC");
  tag(0, "EOF");
  return t;
}

}  // namespace arv::dxf::bench
