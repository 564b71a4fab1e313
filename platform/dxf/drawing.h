// An ASCII DXF drawing held as its stream of group-code/value tags, so that
// whatever is not changed is written back exactly as it was read (bytes,
// number formats, line endings). Changes are patched in at tag level: layer
// flags and colours, new layers, new block references in model space, entity
// layer and colour, and erasing the model-space entities of a layer. Errors
// are raised as base::Error; a malformed file names its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/os/file_system.h"
#include "platform/os/replace_file.h"
#include "src/base/error.h"

namespace arv::dxf {

using RecordId = std::size_t;

struct Point {
  double x = 0;
  double y = 0;
  double z = 0;
};

class ChangedOnDiskError : public base::Error {
 public:
  explicit ChangedOnDiskError(const std::filesystem::path& file);
};

class Drawing {
 public:
  enum class Section : std::uint8_t {
    kNone,
    kHeader,
    kTables,
    kBlocks,
    kEntities,
    kObjects,
    kOther
  };
  // A tag as the file has it: its group code and its value's bytes, not
  // decoded and without the line ending.
  struct TagView {
    int code = 0;
    std::string_view value;
  };

  // Reads and checks the file; nothing is kept open. What was read is
  // remembered, so that a save can tell whether the file is still the same.
  explicit Drawing(std::filesystem::path path, os::FileSystem& fs = os::FileSystem::Real());
  // Parses text already in memory; `path` names it in DWGNAME and on save.
  Drawing(std::string text, std::filesystem::path path);

  const std::filesystem::path& Path() const { return path_; }
  // $ACADVER, "AC1009" when the header does not say.
  const std::string& Version() const { return version_; }
  bool Changed() const { return changed_; }
  // Counts every change, so a view can tell that it has something to show.
  std::uint64_t Edits() const { return edits_; }
  // The drawing as it would be saved.
  std::string Text() const;
  // True when the file on disk is no longer the one this drawing was read
  // from: another program changed, replaced or removed it.
  bool ChangedOnDisk(os::FileSystem& fs = os::FileSystem::Real()) const;
  // Replaces the file by the drawing (see os::ReplaceFile), keeping the
  // file's mode. A file changed on disk since it was read is not
  // overwritten: ChangedOnDiskError, and nothing is written.
  void Save(os::FileSystem& fs = os::FileSystem::Real());
  // Writes the drawing to another file; the drawing stays unsaved.
  void SaveCopy(const std::filesystem::path& file,
                os::FileSystem& fs = os::FileSystem::Real()) const;

  // A header variable's first value as text ("$CLAYER"), decoded to UTF-8.
  std::optional<std::string> HeaderText(std::string_view name) const;
  // The group code of that first value, to type it for the caller.
  std::optional<int> HeaderCode(std::string_view name) const;

  // Layers in table order.
  std::size_t LayerCount() const { return layers_.size(); }
  RecordId LayerAt(std::size_t index) const { return layers_.at(index); }
  // Case-insensitive, as CAD programs compare layer names.
  std::optional<RecordId> FindLayer(std::string_view name) const;
  // An existing layer of that name is returned untouched. A drawing without
  // a layer table gets one first.
  RecordId AddLayer(std::string_view name);
  std::string LayerName(RecordId layer) const;
  bool LayerLocked(RecordId layer) const;
  bool LayerFrozen(RecordId layer) const;
  bool LayerOn(RecordId layer) const;
  void SetLayerLocked(RecordId layer, bool locked);
  void SetLayerFrozen(RecordId layer, bool frozen);
  void SetLayerOn(RecordId layer, bool on);

  // Graphical entities by handle (any letter case); none when unknown or
  // erased. Drawings without handles have none.
  std::optional<RecordId> FindEntity(std::string_view handle) const;
  bool Erased(RecordId entity) const { return records_.at(entity).erased; }
  std::string EntityType(RecordId entity) const;
  std::string EntityHandle(RecordId entity) const;
  std::string EntityLayer(RecordId entity) const;
  // 256 (by layer) when the entity has no colour of its own.
  int EntityColor(RecordId entity) const;
  // Raises an error for a layer the drawing does not have.
  void SetEntityLayer(RecordId entity, std::string_view layer);
  // 0 (by block) to 256 (by layer).
  void SetEntityColor(RecordId entity, int color);
  // Block name of an INSERT.
  std::string BlockName(RecordId insert) const;
  // World coordinates of an INSERT's insertion point.
  Point InsertionPoint(RecordId insert) const;
  // A block reference in model space on the current layer, by layer colour.
  RecordId InsertBlock(const Point& point, std::string_view block, double x_scale, double y_scale,
                       double z_scale, double rotation);
  // Erases every model-space entity on the layer with what hangs on it
  // (attributes, vertices, the objects it owns directly or through its
  // extension dictionary) and mends every reference to what went: reactor
  // and block reference lists, groups (an empty one goes), sort tables,
  // dictionaries, ID buffers, field lists, hatch boundaries and dimension
  // associations; any other pointer becomes null. Returns how many entities
  // were erased.
  std::size_t EraseLayerEntities(std::string_view layer);

  // Every record the drawing would be saved with, changes included, in the
  // order it would be written: its section and its tags, the `0` tag first.
  // For readers that need the whole drawing at once (a picture of it); the
  // views hold until the drawing is next changed.
  void VisitRecords(const std::function<void(Section, std::span<const TagView>)>& visit) const;
  // A value's text in UTF-8, as the drawing's version and code page say.
  std::string Decode(std::string_view raw) const;
  // The line of the file that a value seen by VisitRecords stands on; 0 for
  // a value the file did not have.
  std::size_t LineOfValue(std::string_view value) const;

 private:
  // Both lines of one tag, as a view into the file as read or, at offsets
  // past its end, into the bytes of new and changed tags. A large map holds
  // tens of millions of tags, so this is packed into 12 bytes: offsets below
  // 64 GiB, group code lines up to 2047 bytes, values up to 1 GiB.
  class Tag {
   public:
    static constexpr std::uint64_t kMaxOffset = (std::uint64_t{1} << 36) - 1;
    static constexpr std::size_t kMaxCodeLine = 0x7FF;
    static constexpr std::size_t kMaxValue = 0x3FFFFFFF;

    Tag() = default;
    // `value_at` is the code line with its ending, `tail` the value line's ending.
    Tag(std::uint64_t begin, std::size_t value_at, std::size_t value_size, std::size_t tail,
        int code)
        : low_(static_cast<std::uint32_t>(begin)),
          sizes_(static_cast<std::uint32_t>(value_size | (tail << 30))),
          high_(static_cast<std::uint32_t>((begin >> 32) | (value_at << 4) |
                                           (static_cast<std::size_t>(code + 5) << 15))) {}
    std::uint64_t Begin() const { return low_ | (std::uint64_t{high_ & 0xFu} << 32); }
    std::size_t ValueAt() const { return (high_ >> 4) & kMaxCodeLine; }
    std::size_t ValueSize() const { return sizes_ & kMaxValue; }
    std::size_t Size() const { return ValueAt() + ValueSize() + (sizes_ >> 30); }
    int Code() const { return static_cast<int>(high_ >> 15) - 5; }

   private:
    std::uint32_t low_ = 0;
    std::uint32_t sizes_ = 0;
    std::uint32_t high_ = 0;
  };
  struct Record {
    std::uint32_t first = 0;  // its first tag in tags_, or in rewritten_ when rewritten
    std::uint32_t count = 0;
    Section section = Section::kNone;
    bool erased = false;
    bool rewritten = false;   // tags were added or removed
    bool has_before = false;  // new records are written just before this one
  };
  struct Table {
    RecordId head = 0;
    RecordId end = 0;
    std::vector<RecordId> records;
  };

  void Parse();
  void Touch() {
    changed_ = true;
    ++edits_;
  }
  void Index();
  std::span<const Tag> Tags(const Record& record) const;
  std::span<Tag> Tags(Record& record);
  // Gives the record a new list of tags, kept apart from the file's.
  void SetTags(Record& record, const std::vector<Tag>& tags);
  RecordId AddRecord(Section section, const std::vector<Tag>& tags);
  std::string_view Bytes(const Tag& tag) const;
  // The index of a header variable's first value in the header record.
  std::optional<std::size_t> HeaderValue(std::string_view name) const;
  std::string_view Value(const Tag& tag) const;
  std::string_view Value(const Record& record, int code) const;
  std::optional<std::size_t> FindTag(const Record& record, int code) const;
  Tag AddTag(int code, std::string_view head, std::string_view value, std::string_view tail);
  // A tag in the file's own layout: its padding of codes and line ending.
  Tag NewTag(int code, std::string_view value);
  // The tag with another value, in the tag's own layout.
  Tag WithValue(const Tag& tag, std::string_view value);
  Tag WithInteger(const Tag& tag, long long value);
  void SetValue(Record& record, std::size_t index, std::string_view value);
  void SetInteger(Record& record, std::size_t index, long long value);
  // The codes every entity shares (layer 8, colour 62, paper space 67).
  std::optional<std::size_t> FindCommon(const Record& record, int code) const;
  void SetCommon(Record& record, int code, std::string_view value);
  void SetLayerFlag(RecordId layer, int bit, bool set);
  void AddLayerTable();
  int LayerFlags(const Record& layer) const;
  int LayerColor(const Record& layer) const;
  // Marks the record erased; its handle goes into `erased` and, with that of
  // its extension dictionary, into `pending`, whose owned objects go too.
  void EraseRecord(RecordId id, std::unordered_set<std::uint64_t>& erased,
                   std::vector<std::uint64_t>& pending);
  // Mends what the record says about erased objects. True when the record
  // has lost its reason to be: a group without members, a dimension
  // association without geometry.
  bool DropReferences(Record& record, const std::unordered_set<std::uint64_t>& erased);
  // False when a DIMASSOC is left with nothing to associate.
  bool DropDeadAssociations(std::vector<Tag>& tags, const std::function<bool(const Tag&)>& gone);
  std::size_t LineOf(std::uint64_t offset) const;
  std::uint64_t NewHandle();
  std::string FormatHandle(std::uint64_t handle) const;
  std::string Encode(std::string_view text) const;
  // Calls `visit` with each record that is written, in the order it is.
  void ForEachWritten(const std::function<void(const Record&)>& visit) const;
  // Hands the drawing as it would be saved to `sink` in as few pieces as
  // its layout allows, so a save needs no second copy of it.
  void Emit(const std::function<void(std::string_view)>& sink) const;
  Record& Entity(RecordId entity);
  const Record& Entity(RecordId entity) const;

  std::filesystem::path path_;
  std::optional<os::Fingerprint> loaded_;  // the file on disk this drawing matches
  std::string file_;                       // the file as read, never changed
  std::string added_;                      // the bytes of new and changed tags
  std::vector<Tag> tags_;                  // the file's tags in file order
  std::vector<Tag> rewritten_;             // the tags of records given new lists
  std::size_t trailer_begin_ = 0;          // bytes after EOF, kept as they are
  std::size_t original_records_ = 0;
  std::vector<Record> records_;
  std::unordered_map<RecordId, std::vector<RecordId>> before_;
  std::string version_ = "AC1009";
  bool utf8_ = false;
  bool cp1252_ = true;
  bool handles_ = false;
  bool changed_ = false;
  std::uint64_t edits_ = 0;
  bool pad_codes_ = false;  // group codes right-aligned to three places
  std::string eol_ = "\n";

  std::optional<RecordId> header_;
  std::optional<RecordId> entities_end_;
  std::string model_space_;  // handle of the *Model_Space block record
  Table layer_table_;
  std::vector<RecordId> layers_;
  std::unordered_map<std::string, std::string> blocks_;  // lower-case name -> name
  std::vector<std::string> block_records_;               // lower-case names
  std::unordered_map<std::uint64_t, RecordId> entities_;
  std::uint64_t next_handle_ = 1;
  bool handles_exhausted_ = false;
  std::optional<std::pair<RecordId, std::size_t>> handseed_tag_;
};

}  // namespace arv::dxf
