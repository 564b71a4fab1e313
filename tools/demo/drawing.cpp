// The map as an ASCII DXF file of release 2000 (AC1015): the tables, blocks
// and objects a CAD program expects of such a file, then the town's shapes
// in handle order. Texts are in the Windows-1252 code page the header names;
// a character outside it is written as \U+XXXX.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

#include "src/base/error.h"
#include "tools/demo/writers.h"

namespace arv::demo {

namespace {

// A layer of the LAYER table with its colour index, written in array order.
struct Layer {
  const char* name;
  int color;
};

// Layer "0" first, as every drawing has it.
constexpr Layer kLayers[] = {{"0", 7},         {"Wegen", 8},       {"Banden", 9},
                             {"Gebouwen", 30}, {"Straatnamen", 7}, {kTreeLayer, 3},
                             {kShrubLayer, 82}};

// Handles of the tables; their records, the blocks and the objects follow
// from kFirstRecord and stay below the first entity's handle.
constexpr std::uint64_t kBlockRecordTable = 0x1;
constexpr std::uint64_t kLayerTable = 0x2;
constexpr std::uint64_t kStyleTable = 0x3;
constexpr std::uint64_t kLinetypeTable = 0x5;
constexpr std::uint64_t kViewTable = 0x6;
constexpr std::uint64_t kUcsTable = 0x7;
constexpr std::uint64_t kViewportTable = 0x8;
constexpr std::uint64_t kAppidTable = 0x9;
constexpr std::uint64_t kDimstyleTable = 0xA;
// AllotHandles hands out handles upward from here, so every record, block and object handle is
// above the table handles.
constexpr std::uint64_t kFirstRecord = 0x10;

// Upper-case hexadecimal, as handles are written, e.g. 255 gives FF; twenty characters hold the
// sixteen digits of any 64-bit value.
std::string Hex(std::uint64_t value) {
  char buffer[20];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  std::string out(buffer, end);
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  return out;
}

// Shortest round-trip form, with .0 added when it looks like an integer, e.g. 3 gives 3.0 while
// 1e+20 keeps its exponent.
std::string Real(double value) {
  char buffer[40];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string out(buffer, end);
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// Always three decimals, e.g. 0.3 gives 0.300 and -12.5 gives -12.500; used for coordinates and
// sizes.
std::string Fixed(double value) {
  char buffer[40];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
  return std::string(buffer, end);
}

// UTF-8 to Windows-1252 for the characters both share (U+0000..U+007F and
// U+00A0..U+00FF), \U+XXXX for every other one.
std::string Cp1252(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t code = c;
    std::size_t length = 1;
    // The lead byte gives the sequence length and its payload bits; e.g. C3 A9 decodes to (0x03 <<
    // 6) | 0x29 = 0xE9.
    if (c >= 0xF0) {
      code = c & 0x07;
      length = 4;
    } else if (c >= 0xE0) {
      code = c & 0x0F;
      length = 3;
    } else if (c >= 0xC0) {
      code = c & 0x1F;
      length = 2;
    }
    // A sequence cut off by the end of the text raises instead of reading past it.
    if (i + length > text.size()) throw base::Error("the demo holds a text that is no UTF-8");
    for (std::size_t k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    // Codes in these ranges have the same value as a Windows-1252 byte; any other gets at least
    // four hex digits, e.g. 0x20AC gives \U+20AC.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
      out += static_cast<char>(code);
    } else {
      char buffer[12];
      std::snprintf(buffer, sizeof buffer, "\\U+%04X", static_cast<unsigned>(code));
      out += buffer;
    }
  }
  return out;
}

// Collects the whole file in one string, which WriteDrawing writes out at the end; each value is a
// group code line followed by a value line.
class DxfText {
 public:
  // Group codes right-aligned in three places, as CAD programs write them.
  void Tag(int code, std::string_view value) {
    char buffer[8];
    // e.g. 5 is written as two spaces and 5, while 330 fills the width as is.
    std::snprintf(buffer, sizeof buffer, "%3d\n", code);
    out_ += buffer;
    out_ += value;
    out_ += '\n';
  }
  void Tag(int code, const std::string& value) { Tag(code, std::string_view(value)); }
  void Tag(int code, const char* value) { Tag(code, std::string_view(value)); }
  void Int(int code, long long value) { Tag(code, std::to_string(value)); }
  void Handle(int code, std::uint64_t handle) { Tag(code, Hex(handle)); }
  // Coordinates go under the code and the codes 10 and 20 above it, e.g. 10, 20, 30 for x, y and
  // z.
  void Point(int code, double x, double y, double z) {
    Tag(code, Fixed(x));
    Tag(code + 10, Fixed(y));
    Tag(code + 20, Fixed(z));
  }
  void Point2(int code, double x, double y) {
    Tag(code, Fixed(x));
    Tag(code + 10, Fixed(y));
  }
  void Record(std::string_view type, std::uint64_t handle, std::uint64_t owner) {
    Tag(0, type);
    // DIMSTYLE records carry their handle under 105, every other record under 5, and each names
    // its owner under 330.
    Handle(type == "DIMSTYLE" ? 105 : 5, handle);
    Handle(330, owner);
  }
  std::string& Text() { return out_; }

 private:
  std::string out_;
};

// Handles of everything written before the entities; each block handle is its BLOCK and the one
// after it its ENDBLK.
struct Handles {
  std::uint64_t viewport, by_block, by_layer, continuous, layers, style, appid, dimstyle;
  std::uint64_t model_record, paper_record, tree_record, shrub_record;
  std::uint64_t model_block, paper_block, tree_block, shrub_block;  // BLOCK; ENDBLK +1
  std::uint64_t tree_crown, tree_trunk, shrub_outline;
  std::uint64_t root, groups, layouts, plot_styles, normal, model_layout, paper_layout;
  std::uint64_t end;
};

// Counts up from 0x10 in the order of the fields, giving 0x10 to the viewport, 0x14 to 0x1A to the
// seven layers, 0x22 to 0x29 to the four BLOCK and ENDBLK pairs and 0x33 to the paper layout, so
// end is 0x34.
Handles AllotHandles() {
  std::uint64_t next = kFirstRecord;
  Handles h{};
  h.viewport = next++;
  h.by_block = next++;
  h.by_layer = next++;
  h.continuous = next++;
  h.layers = next;
  next += std::size(kLayers);
  h.style = next++;
  h.appid = next++;
  h.dimstyle = next++;
  h.model_record = next++;
  h.paper_record = next++;
  h.tree_record = next++;
  h.shrub_record = next++;
  // Reserves two handles and keeps the first, for the block's BLOCK; its ENDBLK takes the second.
  h.model_block = (next += 2) - 2;
  h.paper_block = (next += 2) - 2;
  h.tree_block = (next += 2) - 2;
  h.shrub_block = (next += 2) - 2;
  h.tree_crown = next++;
  h.tree_trunk = next++;
  h.shrub_outline = next++;
  h.root = next++;
  h.groups = next++;
  h.layouts = next++;
  h.plot_styles = next++;
  h.normal = next++;
  h.model_layout = next++;
  h.paper_layout = next++;
  h.end = next;
  return h;
}

void Header(DxfText& d, const Town& town, base::DateTime today) {
  // Julian day number of the date at midnight.
  const double julian = static_cast<double>(today.Days()) + 2415018.5;
  d.Tag(0, "SECTION");
  d.Tag(2, "HEADER");
  d.Tag(9, "$ACADVER");
  d.Tag(1, "AC1015");
  d.Tag(9, "$ACADMAINTVER");
  d.Int(70, 6);
  d.Tag(9, "$DWGCODEPAGE");
  d.Tag(3, "ANSI_1252");
  d.Tag(9, "$INSBASE");
  d.Point(10, 0, 0, 0);
  d.Tag(9, "$EXTMIN");
  d.Point(10, town.min.x, town.min.y, 0);
  d.Tag(9, "$EXTMAX");
  d.Point(10, town.max.x, town.max.y, 0);
  d.Tag(9, "$LIMMIN");
  d.Point2(10, town.min.x, town.min.y);
  d.Tag(9, "$LIMMAX");
  d.Point2(10, town.max.x, town.max.y);
  d.Tag(9, "$CLAYER");
  d.Tag(8, "0");
  d.Tag(9, "$CELTYPE");
  d.Tag(6, "ByLayer");
  d.Tag(9, "$CECOLOR");
  d.Int(62, 256);
  d.Tag(9, "$LUNITS");
  d.Int(70, 2);
  d.Tag(9, "$LUPREC");
  d.Int(70, 3);
  d.Tag(9, "$TDCREATE");
  d.Tag(40, Real(julian));
  d.Tag(9, "$TDUPDATE");
  d.Tag(40, Real(julian));
  d.Tag(9, "$HANDSEED");
  // The handle seed is taken from the town rather than from Handles, as the town's shapes are
  // numbered above handles.end.
  d.Handle(5, town.handle_seed);
  d.Tag(9, "$INSUNITS");
  d.Int(70, 6);
  d.Tag(9, "$MEASUREMENT");
  d.Int(70, 1);
  d.Tag(9, "$PSTYLEMODE");
  d.Int(290, 1);
  d.Tag(0, "ENDSEC");
  d.Tag(0, "SECTION");
  d.Tag(2, "CLASSES");
  d.Tag(0, "ENDSEC");
}

// Every table starts this way, with owner 0 and the number of its records, which the callers pass
// to match the records they write.
void TableHead(DxfText& d, std::string_view name, std::uint64_t handle, int count) {
  d.Tag(0, "TABLE");
  d.Tag(2, name);
  d.Handle(5, handle);
  d.Handle(330, 0);
  d.Tag(100, "AcDbSymbolTable");
  d.Int(70, count);
}

void SymbolRecord(DxfText& d, std::string_view type, std::uint64_t handle, std::uint64_t table,
                  std::string_view marker, std::string_view name) {
  d.Record(type, handle, table);
  d.Tag(100, "AcDbSymbolTableRecord");
  d.Tag(100, marker);
  d.Tag(2, name);
  d.Int(70, 0);
}

void Tables(DxfText& d, const Handles& h, const Town& town) {
  d.Tag(0, "SECTION");
  d.Tag(2, "TABLES");

  TableHead(d, "VPORT", kViewportTable, 1);
  SymbolRecord(d, "VPORT", h.viewport, kViewportTable, "AcDbViewportTableRecord", "*Active");
  d.Point2(10, 0, 0);
  d.Point2(11, 1, 1);
  // The view centre is the middle of the extents, e.g. x from 0 to 800 gives 400.
  d.Point2(12, (town.min.x + town.max.x) / 2, (town.min.y + town.max.y) / 2);
  d.Point2(13, 0, 0);
  d.Point2(14, 0.5, 0.5);
  d.Point2(15, 10, 10);
  d.Point(16, 0, 0, 1);
  d.Point(17, 0, 0, 0);
  // The view height is the extent height plus 5%, e.g. 1000 gives 1050.000, leaving a margin round
  // the town.
  d.Tag(40, Fixed((town.max.y - town.min.y) * 1.05));
  d.Tag(41, "1.34");
  d.Tag(42, "50.0");
  d.Tag(43, "0.0");
  d.Tag(44, "0.0");
  d.Tag(50, "0.0");
  d.Tag(51, "0.0");
  for (const auto& [code, value] :
       {std::pair{71, 0}, {72, 1000}, {73, 1}, {74, 3}, {75, 0}, {76, 0}, {77, 0}, {78, 0}}) {
    d.Int(code, value);
  }
  d.Int(281, 0);
  d.Int(65, 1);
  d.Tag(0, "ENDTAB");

  TableHead(d, "LTYPE", kLinetypeTable, 3);
  for (const auto& [handle, name] :
       {std::pair{h.by_block, "ByBlock"}, {h.by_layer, "ByLayer"}, {h.continuous, "Continuous"}}) {
    SymbolRecord(d, "LTYPE", handle, kLinetypeTable, "AcDbLinetypeTableRecord", name);
    // Only Continuous gets a description; ByBlock and ByLayer have an empty one.
    d.Tag(3, std::string_view(name) == "Continuous" ? "Solid line" : "");
    d.Int(72, 65);
    d.Int(73, 0);
    d.Tag(40, "0.0");
  }
  d.Tag(0, "ENDTAB");

  TableHead(d, "LAYER", kLayerTable, static_cast<int>(std::size(kLayers)));
  for (std::size_t i = 0; i < std::size(kLayers); ++i) {
    SymbolRecord(d, "LAYER", h.layers + i, kLayerTable, "AcDbLayerTableRecord", kLayers[i].name);
    d.Int(62, kLayers[i].color);
    d.Tag(6, "Continuous");
    d.Int(370, -3);
    // Each layer points to the Normal plot style placeholder that Objects writes, so that handle
    // must exist there.
    d.Handle(390, h.normal);
  }
  d.Tag(0, "ENDTAB");

  TableHead(d, "STYLE", kStyleTable, 1);
  SymbolRecord(d, "STYLE", h.style, kStyleTable, "AcDbTextStyleTableRecord", "Standard");
  d.Tag(40, "0.0");
  d.Tag(41, "1.0");
  d.Tag(50, "0.0");
  d.Int(71, 0);
  d.Tag(42, "2.5");
  d.Tag(3, "txt");
  d.Tag(4, "");
  d.Tag(0, "ENDTAB");

  TableHead(d, "VIEW", kViewTable, 0);
  d.Tag(0, "ENDTAB");
  TableHead(d, "UCS", kUcsTable, 0);
  d.Tag(0, "ENDTAB");

  TableHead(d, "APPID", kAppidTable, 1);
  SymbolRecord(d, "APPID", h.appid, kAppidTable, "AcDbRegAppTableRecord", "ACAD");
  d.Tag(0, "ENDTAB");

  TableHead(d, "DIMSTYLE", kDimstyleTable, 1);
  d.Tag(100, "AcDbDimStyleTable");
  SymbolRecord(d, "DIMSTYLE", h.dimstyle, kDimstyleTable, "AcDbDimStyleTableRecord", "Standard");
  d.Tag(40, "1.0");
  d.Tag(41, "2.5");
  d.Tag(140, "2.5");
  d.Handle(340, h.style);
  d.Tag(0, "ENDTAB");

  // Four records, matching the four block_record calls; the two symbol blocks have no layout and
  // give handle 0.
  TableHead(d, "BLOCK_RECORD", kBlockRecordTable, 4);
  const auto block_record = [&](std::uint64_t handle, std::string_view name, std::uint64_t layout) {
    SymbolRecord(d, "BLOCK_RECORD", handle, kBlockRecordTable, "AcDbBlockTableRecord", name);
    d.Handle(340, layout);
  };
  block_record(h.model_record, "*Model_Space", h.model_layout);
  block_record(h.paper_record, "*Paper_Space", h.paper_layout);
  block_record(h.tree_record, kTreeBlock, 0);
  block_record(h.shrub_record, kShrubBlock, 0);
  d.Tag(0, "ENDTAB");
  d.Tag(0, "ENDSEC");
}

// The entity codes every entity starts with; colour by block inside blocks,
// so a reference coloured on its own shows that colour.
void EntityHead(DxfText& d, std::string_view type, std::uint64_t handle, std::uint64_t owner,
                std::string_view layer, bool by_block = false) {
  d.Record(type, handle, owner);
  d.Tag(100, "AcDbEntity");
  d.Tag(8, layer);
  // Colour 0 is ByBlock; other entities leave the colour out and take their layer's.
  if (by_block) d.Int(62, 0);
}

void Circle(DxfText& d, std::uint64_t handle, std::uint64_t owner, double radius) {
  EntityHead(d, "CIRCLE", handle, owner, "0", true);
  d.Tag(100, "AcDbCircle");
  d.Point(10, 0, 0, 0);
  d.Tag(40, Fixed(radius));
}

void Blocks(DxfText& d, const Handles& h) {
  d.Tag(0, "SECTION");
  d.Tag(2, "BLOCKS");
  // Each block is written as BLOCK, its content, then ENDBLK at the next handle, matching the pair
  // AllotHandles reserves.
  const auto block = [&](std::uint64_t handle, std::uint64_t record, std::string_view name,
                         auto&& content) {
    EntityHead(d, "BLOCK", handle, record, "0");
    d.Tag(100, "AcDbBlockBegin");
    d.Tag(2, name);
    d.Int(70, 0);
    d.Point(10, 0, 0, 0);
    d.Tag(3, name);
    d.Tag(1, "");
    content();
    EntityHead(d, "ENDBLK", handle + 1, record, "0");
    d.Tag(100, "AcDbBlockEnd");
  };
  // Model and paper space need their BLOCK and ENDBLK pairs though both are empty here; the
  // entities go into the ENTITIES section.
  block(h.model_block, h.model_record, "*Model_Space", [] {});
  block(h.paper_block, h.paper_record, "*Paper_Space", [] {});
  // A tree: its crown and its trunk.
  block(h.tree_block, h.tree_record, kTreeBlock, [&] {
    // Both circles sit at the block origin, so an INSERT places a crown of radius 3 round a trunk
    // of radius 0.3.
    Circle(d, h.tree_crown, h.tree_record, 3);
    Circle(d, h.tree_trunk, h.tree_record, 0.3);
  });
  block(h.shrub_block, h.shrub_record, kShrubBlock,
        [&] { Circle(d, h.shrub_outline, h.shrub_record, 1.2); });
  d.Tag(0, "ENDSEC");
}

void Entities(DxfText& d, const Handles& h, const Town& town) {
  d.Tag(0, "SECTION");
  d.Tag(2, "ENTITIES");
  // Shapes are written in the town's order, and every one is owned by the model space record.
  for (const Shape& shape : town.shapes) {
    switch (shape.kind) {
      case ShapeKind::kLine:
        EntityHead(d, "LINE", shape.handle, h.model_record, shape.layer);
        d.Tag(100, "AcDbLine");
        d.Point(10, shape.points[0].x, shape.points[0].y, 0);
        d.Point(11, shape.points[1].x, shape.points[1].y, 0);
        break;
      case ShapeKind::kPolyline:
        EntityHead(d, "LWPOLYLINE", shape.handle, h.model_record, shape.layer);
        d.Tag(100, "AcDbPolyline");
        // The vertex count under 90 and the closed flag under 70 come before the vertices.
        d.Int(90, static_cast<long long>(shape.points.size()));
        d.Int(70, shape.closed ? 1 : 0);
        for (std::size_t i = 0; i < shape.points.size(); ++i) {
          d.Point2(10, shape.points[i].x, shape.points[i].y);
          // Bulges are optional; when present they run parallel to the points, and zero ones are
          // left out, a missing 42 meaning a straight segment.
          if (!shape.bulges.empty() && shape.bulges[i] != 0) d.Tag(42, Real(shape.bulges[i]));
        }
        break;
      case ShapeKind::kText:
        EntityHead(d, "TEXT", shape.handle, h.model_record, shape.layer);
        d.Tag(100, "AcDbText");
        d.Point(10, shape.points[0].x, shape.points[0].y, 0);
        d.Tag(40, Real(shape.height));
        // Texts come as UTF-8 and are converted to the code page the header names.
        d.Tag(1, Cp1252(shape.text));
        if (shape.rotation != 0) d.Tag(50, Real(shape.rotation));
        // TEXT closes with a second AcDbText marker, after the optional rotation.
        d.Tag(100, "AcDbText");
        break;
      case ShapeKind::kInsert:
        EntityHead(d, "INSERT", shape.handle, h.model_record, shape.layer);
        d.Tag(100, "AcDbBlockReference");
        // For an insert, the shape's text is the name of the block it places, which must be one of
        // the blocks written in Blocks.
        d.Tag(2, shape.text);
        d.Point(10, shape.points[0].x, shape.points[0].y, 0);
        break;
    }
  }
  d.Tag(0, "ENDSEC");
}

void Dictionary(DxfText& d, std::uint64_t handle, std::uint64_t owner,
                std::initializer_list<std::pair<const char*, std::uint64_t>> entries) {
  // Entries are name and handle pairs under 3 and 350; the empty group dictionary still gets its
  // header.
  d.Record("DICTIONARY", handle, owner);
  d.Tag(100, "AcDbDictionary");
  d.Int(281, 1);
  for (const auto& [name, entry] : entries) {
    d.Tag(3, name);
    d.Handle(350, entry);
  }
}

void Layout(DxfText& d, std::uint64_t handle, std::uint64_t owner, std::string_view name, int order,
            std::uint64_t block_record, bool model) {
  d.Record("LAYOUT", handle, owner);
  d.Tag(100, "AcDbPlotSettings");
  d.Tag(1, "");
  d.Tag(2, "none_device");
  d.Tag(4, "ISO_A3_(420.00_x_297.00_MM)");
  d.Tag(6, "");
  // Plot margins and sizes 40 to 49 are zero except 44 and 45, the 420 by 297 paper of the named
  // A3 size.
  for (int code = 40; code <= 49; ++code)
    d.Tag(code, code == 44 ? "420.0" : code == 45 ? "297.0" : "0.0");
  d.Tag(140, "0.0");
  d.Tag(141, "0.0");
  d.Tag(142, "1.0");
  d.Tag(143, "1.0");
  // 1024 in the flags marks the model layout; the paper layout gets 0.
  d.Int(70, model ? 1024 : 0);
  d.Int(72, 1);
  d.Int(73, 1);
  d.Int(74, 5);
  d.Tag(7, "");
  d.Int(75, 16);
  d.Tag(147, "1.0");
  d.Tag(148, "0.0");
  d.Tag(149, "0.0");
  d.Tag(100, "AcDbLayout");
  d.Tag(1, name);
  d.Int(70, 1);
  d.Int(71, order);
  d.Point2(10, 0, 0);
  d.Point2(11, 420, 297);
  d.Point(12, 0, 0, 0);
  d.Point(14, 1e20, 1e20, 1e20);
  d.Point(15, -1e20, -1e20, -1e20);
  d.Tag(146, "0.0");
  d.Point(13, 0, 0, 0);
  d.Point(16, 1, 0, 0);
  d.Point(17, 0, 1, 0);
  d.Int(76, 1);
  // Each layout points back to its block record, which in turn names the layout under 340 in
  // Tables.
  d.Handle(330, block_record);
}

void Objects(DxfText& d, const Handles& h) {
  d.Tag(0, "SECTION");
  d.Tag(2, "OBJECTS");
  Dictionary(d, h.root, 0,
             {{"ACAD_GROUP", h.groups},
              {"ACAD_LAYOUT", h.layouts},
              {"ACAD_PLOTSTYLENAME", h.plot_styles}});
  Dictionary(d, h.groups, h.root, {});
  Dictionary(d, h.layouts, h.root, {{"Layout1", h.paper_layout}, {"Model", h.model_layout}});
  // The plot style dictionary has Normal as its only entry and as its default, both pointing to
  // the placeholder the layers refer to.
  d.Record("ACDBDICTIONARYWDFLT", h.plot_styles, h.root);
  d.Tag(100, "AcDbDictionary");
  d.Int(281, 1);
  d.Tag(3, "Normal");
  d.Handle(350, h.normal);
  d.Tag(100, "AcDbDictionaryWithDefault");
  d.Handle(340, h.normal);
  d.Record("ACDBPLACEHOLDER", h.normal, h.plot_styles);
  Layout(d, h.model_layout, h.layouts, "Model", 0, h.model_record, true);
  Layout(d, h.paper_layout, h.layouts, "Layout1", 1, h.paper_record, false);
  d.Tag(0, "ENDSEC");
}

}  // namespace

void WriteDrawing(const std::filesystem::path& file, const Town& town, base::DateTime today) {
  const Handles handles = AllotHandles();
  // Table, block and object handles end at 0x34, so the first shape's handle must be at least
  // that; an empty town is refused too.
  if (town.shapes.empty() || handles.end > town.shapes.front().handle) {
    throw base::Error("internal: the drawing's tables need the entities' handles");
  }
  DxfText d;
  // A rough guess of 200 bytes a shape plus the fixed sections, to cut the string's reallocations.
  d.Text().reserve(town.shapes.size() * 200 + 20000);
  // Sections go in the order the format sets: header and classes, tables, blocks, entities,
  // objects, then EOF.
  Header(d, town, today);
  Tables(d, handles, town);
  Blocks(d, handles);
  Entities(d, handles, town);
  Objects(d, handles);
  d.Tag(0, "EOF");

  // Binary mode keeps the newlines as single line feeds on every platform; trunc replaces an older
  // file.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(d.Text().data(), static_cast<std::streamsize>(d.Text().size()));
  // Closing first flushes the stream, so a failure in the final write is seen by the check.
  out.close();
  if (!out) throw base::Error("cannot write the drawing " + file.string());
}

}  // namespace arv::demo
