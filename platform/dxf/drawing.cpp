/*
 * Holds a DXF drawing as its untouched text in file_ and describes that text as Tags, each an
 * offset and lengths into file_ or, for new bytes, into added_. Tags are grouped into Records that
 * each start with a code-0 tag. The constructors run Parse, which splits the lines into tags and
 * checks the sections, and then Index, which reads the header's version, code page and handle seed
 * and finds the layers, blocks, entities and model space. Edits never change file_: new bytes go
 * to added_, changed tag lists go to rewritten_, and new records are appended to records_ and hung
 * before an existing record through before_. ForEachWritten walks the file's records in order with
 * the new ones at their places, and Emit, Text and Save write that walk out, so every untouched
 * stretch of the file comes out byte for byte.
 */
#include "platform/dxf/drawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_set>

#include "platform/dxf/text_codec.h"
#include "src/base/error.h"
#include "src/base/text.h"
#include "src/base/variant.h"

namespace arv::dxf {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<long long> ParseInteger(std::string_view text) {
  text = TrimBlanks(text);
  // from_chars takes no '+', so one is dropped here. Blanks around the number are allowed but
  // nothing else is: "  12 " gives 12, while "12a" and "" give nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> ParseHandle(std::string_view text) {
  text = TrimBlanks(text);
  std::uint64_t value = 0;
  // Handles are hexadecimal without a prefix, so "1F" gives 31. A value wider than 64 bits makes
  // from_chars fail and gives nothing.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string FormatNumber(double value) {
  if (value == 0) value = 0;  // no "-0"
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  // A whole number gets ".0" so that it reads as a real: to_chars writes 2.0 as "2", which becomes
  // "2.0". Forms such as "1e+20", "inf" and "nan" already hold one of '.', 'e' or 'n' and are left
  // alone.
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

bool IsSubEntity(std::string_view type) {
  // These records belong to the entity before them: the attributes of an INSERT, the vertices of a
  // POLYLINE, and the SEQEND that closes either.
  return type == "ATTRIB" || type == "VERTEX" || type == "SEQEND";
}

bool IsStructure(std::string_view type) {
  // These code-0 records frame sections and blocks and are never entities themselves.
  return type == "SECTION" || type == "ENDSEC" || type == "BLOCK" || type == "ENDBLK" ||
         type == "EOF";
}

// AddLayer refuses a new layer name that holds any of these characters.
constexpr std::string_view kInvalidNameCharacters = "<>/\\\":;?*|,=`";

}  // namespace

Drawing::Drawing(std::filesystem::path path, os::FileSystem& fs) : path_(std::move(path)) {
  try {
    // The fingerprint is kept so that Save can tell whether another program changed the file in
    // the meantime. A read failure becomes a base::Error that names the drawing.
    os::Fingerprint fingerprint;
    file_ = os::ReadFile(fs, path_, fingerprint);
    loaded_ = fingerprint;
  } catch (const os::SystemError& error) {
    throw base::Error("cannot read the drawing " + path_.string() + ": " + error.what());
  }
  Parse();
  Index();
}

Drawing::Drawing(std::string text, std::filesystem::path path)
    : path_(std::move(path)), file_(std::move(text)) {
  // The drawing is built from text in memory, so loaded_ stays empty and ChangedOnDisk always
  // answers false for it.
  Parse();
  Index();
}

void Drawing::Parse() {
  const std::string name = path_.string();
  // Each failure throws a base::Error carrying the file's name and the line it concerns.
  const auto fail = [&](std::size_t line, const std::string& what) {
    throw base::Error(name + ", line " + std::to_string(line) + ": " + what);
  };
  // Binary DXF and DWG files are recognised by their leading signatures before any line is split.
  if (file_.starts_with("AutoCAD Binary DXF")) {
    throw base::Error(name + " is a binary DXF file; only ASCII DXF can be read");
  }
  if (file_.starts_with("AC10")) {
    throw base::Error(name + " is a DWG file, not a DXF file");
  }
  if (file_.empty()) throw base::Error(name + " is empty, not a DXF file");
  // New tags are addressed past the file's end, so half the room is theirs.
  if (file_.size() > Tag::kMaxOffset / 2) {
    throw base::Error(name + " is larger than 32 GiB; the drawing adapter reads no such file");
  }
  // Two lines a tag: room for all of them at once, so the list is never
  // copied while it grows.
  const auto newlines = static_cast<std::size_t>(std::count(file_.begin(), file_.end(), '\n'));
  // Record::first and count hold tag positions as 32-bit numbers, so the whole tag count must fit
  // in one.
  if (newlines / 2 >= std::numeric_limits<std::uint32_t>::max()) {
    throw base::Error(name + " has more tags than the drawing adapter can hold");
  }
  tags_.reserve(newlines / 2 + 1);

  std::size_t pos = 0;
  std::size_t line = 1;
  // open_section names the section being read. It holds "?" from 0 SECTION until the section's 2
  // tag arrives, so it is never empty inside a section. naming_section is true only for the tag
  // straight after 0 SECTION, which must be that name.
  std::string open_section;
  std::size_t open_line = 0;
  bool naming_section = false;
  bool ended = false;
  // The bytes after 0 EOF form the trailer, which Emit copies unchanged. Until EOF is seen the
  // trailer is empty.
  trailer_begin_ = file_.size();
  while (pos < file_.size()) {
    const std::size_t code_line = line;
    const std::size_t code_end = file_.find('\n', pos);
    // Every code line needs a newline after it. A file that ends on a code line is cut off.
    if (code_end == std::string::npos) {
      fail(code_line, "a group code without its value line (the file has an odd number of lines)");
    }
    std::string_view code_text(file_.data() + pos, code_end - pos);
    // Both LF and CRLF line ends are read. The '\r' stays in the file's bytes and is only left out
    // of the text that is parsed.
    if (code_text.ends_with('\r')) code_text.remove_suffix(1);
    // A byte-order mark, as some editors put before UTF-8 text, stays in
    // the file but is no part of the first group code.
    if (pos == 0 && code_text.starts_with("\xEF\xBB\xBF")) code_text.remove_prefix(3);
    if (code_text.find('\0') != std::string_view::npos)
      fail(code_line, "a NUL byte: not a text file");
    const auto code = ParseInteger(code_text);
    if (!code) fail(code_line, "the group code \"" + Shown(code_text) + "\" is not a number");
    // Codes outside -5..1071 are refused, with the line they stand on.
    if (*code < -5 || *code > 1071) {
      fail(code_line, "the group code " + std::to_string(*code) + " is out of range");
    }
    const std::size_t value_begin = code_end + 1;
    // value_begin - pos counts the code line together with its line end, so kMaxCodeLine limits
    // both.
    if (value_begin - pos > Tag::kMaxCodeLine) {
      fail(code_line,
           "the group code line is longer than " + std::to_string(Tag::kMaxCodeLine) + " bytes");
    }
    ++line;
    // A code line that is the file's last line has no value after it.
    if (value_begin >= file_.size()) {
      fail(code_line, "the group code " + std::to_string(*code) +
                          " has no value line (the file has an odd number of lines)");
    }
    const std::size_t value_newline = file_.find('\n', value_begin);
    // The last value line may lack a newline; the tag then ends at the file's end.
    const std::size_t tag_end =
        value_newline == std::string::npos ? file_.size() : value_newline + 1;
    std::size_t value_end = value_newline == std::string::npos ? file_.size() : value_newline;
    if (value_end > value_begin && file_[value_end - 1] == '\r') --value_end;
    const std::string_view value(file_.data() + value_begin, value_end - value_begin);
    if (value.find('\0') != std::string_view::npos) fail(line, "a NUL byte: not a text file");
    if (value.size() > Tag::kMaxValue) {
      fail(line, "a value line longer than " + std::to_string(Tag::kMaxValue) + " bytes");
    }
    ++line;

    // The tag records its start, the length of the code line with its end, the value's length and
    // the line end after the value. Bytes and Value can then give back exactly the original text.
    const Tag tag(pos, value_begin - pos, value_end - value_begin, tag_end - value_end,
                  static_cast<int>(*code));
    // Each code-0 tag opens a new record, and the section structure is checked on these tags. A
    // SECTION cannot nest, EOF cannot come inside a section, and every other code-0 tag must be
    // inside one.
    if (tag.Code() == 0) {
      if (naming_section) fail(code_line, "a SECTION without its name (group code 2)");
      if (value == "SECTION") {
        if (!open_section.empty()) {
          fail(code_line, "a SECTION inside the section " + open_section + " opened at line " +
                              std::to_string(open_line));
        }
        open_section = "?";
        open_line = code_line;
        naming_section = true;
      } else if (value == "EOF") {
        if (!open_section.empty()) {
          fail(code_line, "the section " + open_section + " opened at line " +
                              std::to_string(open_line) + " is not closed");
        }
      } else if (open_section.empty()) {
        fail(code_line, "\"" + Shown(value) + "\" outside any section");
      }
      Record record;
      record.first = static_cast<std::uint32_t>(tags_.size());
      // While a section is open, a record takes the section of the record before it. A SECTION
      // record gets its own section when its name tag is read below, and the ENDSEC record still
      // belongs to the section it closes.
      record.section =
          open_section.empty() || records_.empty() ? Section::kNone : records_.back().section;
      records_.push_back(record);
      if (value == "ENDSEC") open_section.clear();
    } else {
      // Tags before the first code-0 tag get a record of their own, in section kNone.
      if (records_.empty()) records_.emplace_back();
      if (naming_section && tag.Code() != 2)
        fail(code_line, "a SECTION without its name (group code 2)");
      if (naming_section) {
        open_section = Shown(value);
        Section& section = records_.back().section;
        // An unknown section name gives kOther. open_section keeps the name as shown, for
        // messages.
        section = value == "HEADER"     ? Section::kHeader
                  : value == "TABLES"   ? Section::kTables
                  : value == "BLOCKS"   ? Section::kBlocks
                  : value == "ENTITIES" ? Section::kEntities
                  : value == "OBJECTS"  ? Section::kObjects
                                        : Section::kOther;
      }
    }
    // This is set after the checks above, so only the tag straight after 0 SECTION is taken as its
    // name.
    naming_section = tag.Code() == 0 && value == "SECTION";
    tags_.push_back(tag);
    ++records_.back().count;
    pos = tag_end;
    // Reading stops at 0 EOF. Whatever follows is kept as the trailer and never parsed.
    if (tag.Code() == 0 && value == "EOF") {
      trailer_begin_ = pos;
      ended = true;
      break;
    }
  }
  if (!open_section.empty()) {
    fail(line - 1, "the file ends inside the section " + open_section + " opened at line " +
                       std::to_string(open_line));
  }
  if (records_.empty()) throw base::Error(name + " holds no DXF data");
  if (!ended) fail(line - 1, "the file ends without 0 EOF: it is cut off");
  // original_records_ marks where the file's own records end; every record added later gets an id
  // from here on.
  original_records_ = records_.size();
}

std::span<const Drawing::Tag> Drawing::Tags(const Record& record) const {
  // A record's tags lie in tags_ as parsed or, once rewritten, in rewritten_, and first and count
  // index into whichever holds them. The span stays valid only until that vector grows, so callers
  // copy the tags out before adding more.
  const std::vector<Tag>& list = record.rewritten ? rewritten_ : tags_;
  return std::span<const Tag>(list).subspan(record.first, record.count);
}

std::span<Drawing::Tag> Drawing::Tags(Record& record) {
  std::vector<Tag>& list = record.rewritten ? rewritten_ : tags_;
  return std::span<Tag>(list).subspan(record.first, record.count);
}

void Drawing::SetTags(Record& record, const std::vector<Tag>& tags) {
  // A record rewritten last (a new one, mostly) is rewritten in its place.
  if (record.rewritten && record.first + record.count == rewritten_.size()) {
    // Truncating to first drops the old list so the new one takes its place. For example, a record
    // at 10..13 of a 14-long rewritten_ shrinks it to 10, and its new tags are appended from
    // there.
    rewritten_.resize(record.first);
  } else {
    // Otherwise the new list is appended after everything else and the old tags are left behind,
    // so rewritten_ only grows.
    record.first = static_cast<std::uint32_t>(rewritten_.size());
  }
  record.count = static_cast<std::uint32_t>(tags.size());
  record.rewritten = true;
  rewritten_.insert(rewritten_.end(), tags.begin(), tags.end());
  Touch();
}

RecordId Drawing::AddRecord(Section section, const std::vector<Tag>& tags) {
  // The new record's tags live in rewritten_ and its id is its index in records_. Where it gets
  // written is up to the caller, through before_.
  Record record;
  record.section = section;
  SetTags(record, tags);
  records_.push_back(record);
  return records_.size() - 1;
}

std::string_view Drawing::Bytes(const Tag& tag) const {
  const std::uint64_t begin = tag.Begin();
  // Offsets at or past file_.size() point into added_, so one 64-bit offset covers both buffers.
  // With a 1000-byte file, offset 1010 is byte 10 of added_.
  const char* data =
      begin < file_.size() ? file_.data() + begin : added_.data() + (begin - file_.size());
  return std::string_view(data, tag.Size());
}

std::string_view Drawing::Value(const Tag& tag) const {
  // ValueAt is the length of the code line with its line end, so the value is the ValueSize bytes
  // that follow it.
  return Bytes(tag).substr(tag.ValueAt(), tag.ValueSize());
}

std::optional<std::size_t> Drawing::FindTag(const Record& record, int code) const {
  const auto tags = Tags(record);
  for (std::size_t i = 0; i < tags.size(); ++i) {
    // Only the first tag with the code counts.
    if (tags[i].Code() == code) return i;
  }
  return std::nullopt;
}

std::string_view Drawing::Value(const Record& record, int code) const {
  const auto index = FindTag(record, code);
  // A missing code gives an empty view, the same as a value that is empty.
  return index ? Value(Tags(record)[*index]) : std::string_view();
}

void Drawing::Index() {
  // New tags take the layout of the first tag that is no comment: a 999
  // line before it may come from another program than the rest.
  for (const Tag& tag : tags_) {
    if (tag.Code() == 999) continue;
    std::string_view code_line = Bytes(tag).substr(0, tag.ValueAt());
    if (tag.Begin() == 0 && code_line.starts_with("\xEF\xBB\xBF")) code_line.remove_prefix(3);
    // pad_codes_ makes NewTag right-align codes the way the file does. eol_ becomes CRLF when the
    // first code line ends that way.
    pad_codes_ = code_line.starts_with(' ');
    if (code_line.ends_with("\r\n")) eol_ = "\r\n";
    break;
  }

  for (RecordId id = 0; id < records_.size(); ++id) {
    // The header is the opening record of the HEADER section; its tags hold the $ variables as
    // 9-name and value pairs.
    if (records_[id].section == Section::kHeader && Value(records_[id], 0) == "SECTION") {
      header_ = id;
      break;
    }
  }
  const auto header_error = [&](std::size_t value, std::string_view name,
                                std::string_view complaint) {
    // LineOf gives the line of the tag's code, so adding 1 names the value's line.
    const Tag& tag = Tags(records_[*header_])[value];
    return base::Error(path_.string() + ", line " + std::to_string(LineOf(tag.Begin()) + 1) + ": " +
                       std::string(name) + " \"" + Shown(Value(tag)) + "\" " +
                       std::string(complaint));
  };
  if (const auto version = HeaderText("$ACADVER")) version_ = *version;
  // Version strings compare as text. From AC1021 on, values are read as UTF-8; before that, the
  // code page decides.
  utf8_ = version_ >= "AC1021";
  const auto codepage = HeaderText("$DWGCODEPAGE");
  // Without $DWGCODEPAGE, text is read as Windows-1252.
  cp1252_ = !codepage || base::EqualsIgnoreCase(*codepage, "ANSI_1252");
  const bool legacy = version_ < "AC1012";
  const auto handling = HeaderValue("$HANDLING");
  // Some R12 writers give handles without saying so in $HANDLING; their
  // handles link trees to the database as well as any other.
  const bool handling_unknown = legacy && !handling;
  handles_ = true;
  // $HANDLING only counts in files older than AC1012, and a 0 there turns handles off.
  if (legacy && handling) {
    const auto value = ParseInteger(Value(Tags(records_[*header_])[*handling]));
    if (!value) throw header_error(*handling, "$HANDLING", "is not a whole number");
    handles_ = *value != 0;
  }
  if (const auto seed = HeaderValue("$HANDSEED"); seed && handles_) {
    // The place of $HANDSEED is remembered so that NewHandle can keep it up to date. Its value is
    // where new handles start, unless the scan below finds a larger handle in use.
    handseed_tag_ = {*header_, *seed};
    const auto value = ParseHandle(Value(Tags(records_[*header_])[*seed]));
    if (!value) {
      throw header_error(*seed, "$HANDSEED", "is no hexadecimal handle of at most 64 bits");
    }
    next_handle_ = *value;
  }

  std::string table;
  std::uint64_t largest = 0;
  for (RecordId id = 0; id < records_.size(); ++id) {
    const Record& record = records_[id];
    const auto tags = Tags(record);
    if (tags.empty() || tags.front().Code() != 0) continue;
    const std::string_view type = Value(tags.front());
    // DIMSTYLE keeps its handle under code 105; every other record keeps it under 5.
    const auto handle_index = FindTag(record, type == "DIMSTYLE" ? 105 : 5);
    std::optional<std::uint64_t> handle;
    // The header is skipped, because its first 5 tag is the value of $HANDSEED and not a handle.
    if (handle_index && handles_ && id != header_) {
      handle = ParseHandle(Value(tags[*handle_index]));
      // In an old file without $HANDLING, a handle that does not parse is passed over rather than
      // refused.
      if (!handle && !handling_unknown) {
        throw base::Error(
            path_.string() + ", line " + std::to_string(LineOf(tags[*handle_index].Begin()) + 1) +
            ": the handle \"" + Shown(Value(tags[*handle_index])) + "\" is not hexadecimal");
      }
      if (handle) largest = std::max(largest, *handle);
    }
    switch (record.section) {
      case Section::kTables:
        if (type == "TABLE") {
          // The table's name, lower-cased from its 2 tag, says what the records up to ENDTAB are.
          table = base::LCase(Value(record, 2));
          if (table == "layer") layer_table_.head = id;
        } else if (type == "ENDTAB") {
          if (table == "layer") layer_table_.end = id;
          table.clear();
        } else if (table == "layer" && type == "LAYER") {
          layers_.push_back(id);
        } else if (table == "block_record" && type == "BLOCK_RECORD") {
          const std::string name = base::LCase(Decode(Value(record, 2)));
          // The handle of *Model_Space becomes the owner (330) of entities that InsertBlock adds.
          if (name == "*model_space") model_space_ = std::string(Value(record, 5));
          block_records_.push_back(name);
        }
        break;
      case Section::kBlocks:
        if (type == "BLOCK") {
          const std::string name(Value(record, 2));
          // Blocks are keyed by their decoded, lower-cased name. The name as written is kept for
          // the 2 tag of a new INSERT.
          blocks_.emplace(base::LCase(Decode(name)), name);
        }
        // Records in BLOCKS go on to the entity step, so entities inside block definitions are
        // found by handle as well.
        [[fallthrough]];
      case Section::kEntities:
        if (type == "ENDSEC" && record.section == Section::kEntities) entities_end_ = id;
        // Structure records and SEQEND are never indexed, so FindEntity cannot return them.
        if (handle && !IsStructure(type) && type != "SEQEND") entities_.emplace(*handle, id);
        break;
      default:
        break;
    }
  }
  // An old file with neither $HANDLING nor any handle gets no handles added.
  if (handling_unknown && largest == 0) handles_ = false;
  handles_exhausted_ = largest == std::numeric_limits<std::uint64_t>::max();
  // next_handle_ ends past both $HANDSEED and the largest handle found. A seed of 20 with handle
  // 2F in use still gives 30 next. When the largest possible handle is taken, largest + 1 wraps,
  // which is why handles_exhausted_ is set above.
  next_handle_ = std::max(next_handle_, largest + 1);
}

std::size_t Drawing::LineOf(std::uint64_t offset) const {
  // Newlines before the offset are counted. Offsets in added_ or the trailer are clamped to the
  // end of 0 EOF, and every call scans the file from its start up to there.
  const auto end = static_cast<std::size_t>(std::min<std::uint64_t>(offset, trailer_begin_));
  return 1 + static_cast<std::size_t>(std::count(file_.begin(), file_.begin() + end, '\n'));
}

std::string Drawing::Decode(std::string_view raw) const {
  // Decode and Encode follow the encoding Index found: UTF-8 from AC1021 on, otherwise the code
  // page.
  return DecodeText(raw, utf8_, cp1252_);
}

std::string Drawing::Encode(std::string_view text) const {
  return EncodeText(text, utf8_, cp1252_);
}

Drawing::Tag Drawing::AddTag(int code, std::string_view head, std::string_view value,
                             std::string_view tail) {
  // New bytes go to added_ at offsets past file_. They are checked against the limits of the Tag
  // fields, so the Tag built below can always hold them.
  const std::uint64_t begin = file_.size() + added_.size();
  if (begin + head.size() + value.size() + tail.size() > Tag::kMaxOffset ||
      head.size() > Tag::kMaxCodeLine || value.size() > Tag::kMaxValue) {
    throw base::Error(path_.string() + ": no room for more changes in memory");
  }
  // A value from added_ itself is copied first: appending may move it.
  const std::less<const char*> before;
  // std::less gives a total order on pointers, which plain < does not promise for unrelated
  // arrays. The copy makes the second call see a value outside added_.
  if (!before(value.data(), added_.data()) && before(value.data(), added_.data() + added_.size())) {
    return AddTag(code, head, std::string(value), tail);
  }
  added_.append(head).append(value).append(tail);
  return Tag(begin, head.size(), value.size(), tail.size(), code);
}

Drawing::Tag Drawing::NewTag(int code, std::string_view value) {
  char head[16];
  char* end = head;
  // With pad_codes_, codes 0..9 get two leading spaces and 10..99 get one, so 8 becomes "  8"
  // while 330 stays "330". The code line and the value both end with the file's eol_.
  if (pad_codes_) end += code < 10 && code >= 0 ? 2 : code < 100 && code >= 0 ? 1 : 0;
  std::fill(head, end, ' ');
  end = std::to_chars(end, head + sizeof head, code).ptr;
  end = std::copy(eol_.begin(), eol_.end(), end);
  return AddTag(code, std::string_view(head, static_cast<std::size_t>(end - head)), value, eol_);
}

Drawing::Tag Drawing::WithValue(const Tag& tag, std::string_view value) {
  // An unchanged value returns the very same tag and adds nothing. SetInteger relies on this by
  // comparing Begin().
  if (Value(tag) == value) return tag;
  // The code line and the line ending come from the tag replaced, so the
  // file keeps its own layout.
  const std::string_view bytes = Bytes(tag);
  const std::string head(bytes.substr(0, tag.ValueAt()));
  const std::string tail(bytes.substr(tag.ValueAt() + tag.ValueSize()));
  return AddTag(tag.Code(), head, value, tail);
}

Drawing::Tag Drawing::WithInteger(const Tag& tag, long long value) {
  std::string text = std::to_string(value);
  // Files that right-align their integers keep doing so.
  const std::string_view old = Value(tag);
  // A right-aligned old value "   7" with new value 12 becomes "  12". A number longer than the
  // old value is written without padding.
  if (old.starts_with(' ') && text.size() < old.size()) {
    text.insert(0, old.size() - text.size(), ' ');
  }
  return WithValue(tag, text);
}

void Drawing::SetValue(Record& record, std::size_t index, std::string_view value) {
  const Tag old = Tags(record)[index];
  if (Value(old) == value) return;
  // The tag is replaced where it stands, since the list keeps its length. A tag in tags_ is
  // changed there, without moving the record to rewritten_.
  Tags(record)[index] = WithValue(old, value);
  Touch();
}

void Drawing::SetInteger(Record& record, std::size_t index, long long value) {
  const Tag old = Tags(record)[index];
  const Tag changed = WithInteger(old, value);
  // WithInteger returns the old tag when the text would be the same, so an unchanged offset means
  // nothing changed.
  if (changed.Begin() == old.Begin()) return;
  Tags(record)[index] = changed;
  Touch();
}

std::optional<std::size_t> Drawing::FindCommon(const Record& record, int code) const {
  // Wherever it stands: most writers put the codes in the AcDbEntity
  // subclass, dxflib behind the entity's own marker. Readers take the first
  // outside application groups, embedded objects and extended data.
  const auto tags = Tags(record);
  int depth = 0;
  for (std::size_t i = 1; i < tags.size(); ++i) {
    const Tag& tag = tags[i];
    // The scan starts after the 0 tag. It stops at an embedded object (101) and at extended data
    // (1000 and up), and it skips 102 groups by depth, which never drops below zero.
    if (tag.Code() == 101 || tag.Code() >= 1000) break;
    if (tag.Code() == 102) {
      depth += Value(tag).starts_with("{") ? 1 : depth > 0 ? -1 : 0;
    } else if (depth == 0 && tag.Code() == code) {
      return i;
    }
  }
  return std::nullopt;
}

void Drawing::SetCommon(Record& record, int code, std::string_view value) {
  if (const auto index = FindCommon(record, code)) {
    SetValue(record, *index, value);
    return;
  }
  // A missing colour goes after the layer, wherever that stands; a missing
  // layer after the entity's head and its AcDbEntity marker.
  std::vector<Tag> tags(Tags(record).begin(), Tags(record).end());
  // The insert position starts right after the 0 tag. The scan stops at the first subclass marker
  // other than AcDbEntity and takes the place after the last handle, owner, marker or closing
  // brace. For 0 LINE, 5, 330, 100 AcDbEntity, 100 AcDbLine, that place is index 4.
  std::size_t at = 1;
  if (const auto layer = FindCommon(record, 8)) {
    at = *layer + 1;
  } else {
    for (std::size_t i = 1; i < tags.size(); ++i) {
      const Tag& tag = tags[i];
      if (tag.Code() == 100 && Value(tag) != "AcDbEntity") break;
      if (tag.Code() == 5 || tag.Code() == 330 || tag.Code() == 100 ||
          (tag.Code() == 102 && Value(tag) == "}")) {
        at = i + 1;
      }
    }
  }
  // Inserting changes the list's length, so the whole list is rewritten.
  tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(at), NewTag(code, value));
  SetTags(record, tags);
}

std::optional<std::size_t> Drawing::HeaderValue(std::string_view name) const {
  // The result is the index of the value tag after a 9 tag whose name matches without regard to
  // case.
  if (!header_) return std::nullopt;
  const auto header = Tags(records_[*header_]);
  for (std::size_t i = 0; i + 1 < header.size(); ++i) {
    // A name followed straight by another name has no value of its own.
    if (header[i].Code() == 9 && header[i + 1].Code() != 9 &&
        base::EqualsIgnoreCase(Value(header[i]), name)) {
      return i + 1;
    }
  }
  return std::nullopt;
}

std::optional<std::string> Drawing::HeaderText(std::string_view name) const {
  const auto value = HeaderValue(name);
  if (!value) return std::nullopt;
  return Decode(Value(Tags(records_[*header_])[*value]));
}

std::optional<int> Drawing::HeaderCode(std::string_view name) const {
  const auto value = HeaderValue(name);
  if (!value) return std::nullopt;
  return Tags(records_[*header_])[*value].Code();
}

// ---- layers

std::optional<RecordId> Drawing::FindLayer(std::string_view name) const {
  // Each known layer is compared by its decoded name, without regard to case, in the order the
  // layers were found or added.
  for (const RecordId id : layers_) {
    if (base::EqualsIgnoreCase(LayerName(id), name)) return id;
  }
  return std::nullopt;
}

std::string Drawing::LayerName(RecordId layer) const {
  return Decode(Value(records_.at(layer), 2));
}

int Drawing::LayerFlags(const Record& layer) const {
  // A layer without a 70 tag has no flags set.
  return static_cast<int>(ParseInteger(Value(layer, 70)).value_or(0));
}

int Drawing::LayerColor(const Record& layer) const {
  // A layer without a 62 tag counts as colour 7.
  return static_cast<int>(ParseInteger(Value(layer, 62)).value_or(7));
}

bool Drawing::LayerLocked(RecordId layer) const {
  return (LayerFlags(records_.at(layer)) & 4) != 0;
}

bool Drawing::LayerFrozen(RecordId layer) const {
  return (LayerFlags(records_.at(layer)) & 1) != 0;
}

bool Drawing::LayerOn(RecordId layer) const {
  // A negative colour marks the layer as off, so 0 and every positive colour count as on.
  return LayerColor(records_.at(layer)) >= 0;
}

void Drawing::SetLayerFlag(RecordId layer, int bit, bool set) {
  Record& record = records_.at(layer);
  const int flags = LayerFlags(record);
  // Nothing is written when the bit already has the wanted state. Without a 70 tag, one is
  // inserted after the name (2), or after the 0 tag when there is no name.
  const int wanted = set ? flags | bit : flags & ~bit;
  if (wanted == flags) return;
  if (const auto index = FindTag(record, 70)) {
    SetInteger(record, *index, wanted);
  } else {
    const auto name = FindTag(record, 2).value_or(0);
    std::vector<Tag> tags(Tags(record).begin(), Tags(record).end());
    tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(name + 1),
                NewTag(70, std::to_string(wanted)));
    SetTags(record, tags);
  }
}

void Drawing::SetLayerLocked(RecordId layer, bool locked) {
  SetLayerFlag(layer, 4, locked);
}

void Drawing::SetLayerFrozen(RecordId layer, bool frozen) {
  // The current layer ($CLAYER, or "0" when it is absent) cannot be frozen, though it can be
  // thawed.
  if (frozen && base::EqualsIgnoreCase(LayerName(layer), HeaderText("$CLAYER").value_or("0"))) {
    throw base::Error("the current layer " + LayerName(layer) + " cannot be frozen");
  }
  SetLayerFlag(layer, 1, frozen);
}

void Drawing::SetLayerOn(RecordId layer, bool on) {
  Record& record = records_.at(layer);
  const int color = LayerColor(record);
  // Colour 0 carries no sign, so it is always rewritten, as 7 or -7. Turning 0 on gives 7, and
  // turning 5 off gives -5.
  if ((color >= 0) == on && color != 0) return;
  const int magnitude = color == 0 ? 7 : std::abs(color);
  const int wanted = on ? magnitude : -magnitude;
  if (const auto index = FindTag(record, 62)) {
    SetInteger(record, *index, wanted);
  } else {
    // A missing 62 tag goes after 70, else after the name, else after the 0 tag.
    const std::size_t at = FindTag(record, 70).value_or(FindTag(record, 2).value_or(0));
    std::vector<Tag> tags(Tags(record).begin(), Tags(record).end());
    tags.insert(tags.begin() + static_cast<std::ptrdiff_t>(at + 1),
                NewTag(62, std::to_string(wanted)));
    SetTags(record, tags);
  }
}

void Drawing::AddLayerTable() {
  // Older writers leave out the tables; the CAD program, reading such a file,
  // makes a layer table of layer 0 and every layer the entities name, with
  // the line type they use. So does this, the first time a layer is needed.
  const bool modern = version_ >= "AC1012";
  std::optional<RecordId> tables_end;
  std::optional<RecordId> later_section;
  // Only the file's own records are searched, both for the ENDSEC of TABLES and for the first
  // later section.
  for (RecordId id = 0; id < original_records_; ++id) {
    const Record& record = records_[id];
    const auto tags = Tags(record);
    if (tags.empty() || tags.front().Code() != 0) continue;
    const std::string_view type = Value(tags.front());
    if (record.section == Section::kTables && type == "ENDSEC") tables_end = id;
    if (type == "SECTION" && !later_section &&
        (record.section == Section::kBlocks || record.section == Section::kEntities ||
         record.section == Section::kObjects)) {
      later_section = id;
    }
  }
  // New tables go before the ENDSEC of TABLES when there is one. Otherwise a whole new TABLES
  // section goes before the first BLOCKS, ENTITIES or OBJECTS section.
  const std::optional<RecordId> anchor = tables_end ? tables_end : later_section;
  if (!anchor) throw base::Error(path_.string() + " has no section to hold a layer table");

  // The names start with "0" and gain each layer that an entity in ENTITIES or BLOCKS names, once,
  // compared without case. $CLAYER is added the same way.
  std::vector<std::string> names{"0"};
  const auto note = [&](std::string_view raw) {
    const std::string name = Decode(raw);
    if (name.empty()) return;
    for (const std::string& known : names) {
      if (base::EqualsIgnoreCase(known, name)) return;
    }
    names.push_back(name);
  };
  for (RecordId id = 0; id < original_records_; ++id) {
    const Record& record = records_[id];
    if (record.section != Section::kEntities && record.section != Section::kBlocks) continue;
    if (const auto layer = FindCommon(record, 8)) note(Value(Tags(record)[*layer]));
  }
  if (const auto current = HeaderText("$CLAYER")) note(Encode(*current));

  std::vector<RecordId> added;
  const auto add = [&](std::vector<std::pair<int, std::string>> codes) {
    std::vector<Tag> tags;
    for (const auto& [code, value] : codes) tags.push_back(NewTag(code, value));
    added.push_back(AddRecord(Section::kTables, tags));
    return added.back();
  };
  // Each call takes a new handle and moves $HANDSEED on.
  const auto handle = [&]() { return FormatHandle(NewHandle()); };
  // Returns the new TABLE record's id and its own handle (empty without handles), which the
  // table's records take as their owner. 330 and 100 tags are only written from AC1012 on.
  const auto table_head = [&](const char* name, std::size_t count) {
    std::vector<std::pair<int, std::string>> codes{{0, "TABLE"}, {2, name}};
    std::string own;
    if (handles_) {
      own = handle();
      codes.emplace_back(5, own);
    }
    if (modern) {
      codes.emplace_back(330, "0");
      codes.emplace_back(100, "AcDbSymbolTable");
    }
    codes.emplace_back(70, std::to_string(count));
    return std::pair{add(codes), own};
  };
  const auto record_head = [&](const char* type, const std::string& owner, const char* marker) {
    std::vector<std::pair<int, std::string>> codes{{0, type}};
    if (handles_) codes.emplace_back(5, handle());
    if (modern) {
      // Without a table handle, the owner is written as "0".
      codes.emplace_back(330, owner.empty() ? "0" : owner);
      codes.emplace_back(100, "AcDbSymbolTableRecord");
      codes.emplace_back(100, marker);
    }
    return codes;
  };
  // Without a TABLES section, an LTYPE table holding CONTINUOUS is made as well, because each new
  // layer names that line type.
  if (!tables_end) {
    add({{0, "SECTION"}, {2, "TABLES"}});
    const auto [ltype_head, ltype_owner] = table_head("LTYPE", 1);
    (void)ltype_head;
    auto continuous = record_head("LTYPE", ltype_owner, "AcDbLinetypeTableRecord");
    continuous.insert(
        continuous.end(),
        {{2, "CONTINUOUS"}, {70, "0"}, {3, "Solid line"}, {72, "65"}, {73, "0"}, {40, "0.0"}});
    add(continuous);
    add({{0, "ENDTAB"}});
  }
  // The layer table's count (70) is the number of names collected.
  const auto [head, owner] = table_head("LAYER", names.size());
  layer_table_.head = head;
  for (const std::string& name : names) {
    auto codes = record_head("LAYER", owner, "AcDbLayerTableRecord");
    codes.insert(codes.end(), {{2, Encode(name)}, {70, "0"}, {62, "7"}, {6, "CONTINUOUS"}});
    const RecordId layer = add(codes);
    layers_.push_back(layer);
    layer_table_.records.push_back(layer);
  }
  layer_table_.end = add({{0, "ENDTAB"}});
  if (!tables_end) add({{0, "ENDSEC"}});

  // All new records go before the anchor in the order they were made. has_before tells
  // ForEachWritten to look them up.
  std::vector<RecordId>& before = before_[*anchor];
  before.insert(before.end(), added.begin(), added.end());
  records_[*anchor].has_before = true;
  Touch();
}

RecordId Drawing::AddLayer(std::string_view name) {
  // A layer that already exists under that name, in any case, is returned as it is.
  if (const auto existing = FindLayer(name)) return *existing;
  // A name must be 1 to 255 bytes long, hold no character of kInvalidNameCharacters and no control
  // byte. Bytes of 128 and up pass whatever the signedness of char.
  if (name.empty() || name.size() > 255 ||
      name.find_first_of(kInvalidNameCharacters) != std::string_view::npos ||
      std::any_of(name.begin(), name.end(), [](char c) { return c >= 0 && c < ' '; })) {
    throw base::Error("\"" + std::string(name) + "\" is not a valid layer name");
  }
  // An end of 0 is taken to mean there is no layer table yet, so one is made first.
  if (layer_table_.end == 0) AddLayerTable();
  const std::string encoded = Encode(name);
  const Record& head = records_[layer_table_.head];
  const std::string table_handle(Value(head, 5));

  std::vector<Tag> tags;
  const auto zero = FindLayer("0");
  if (zero) {
    // A copy of layer 0 carries every tag the version wants (plot style,
    // material, line weight) with values that are valid in this file.
    int depth = 0;
    for (const Tag& tag : Tags(records_[*zero])) {
      // 102 groups and extended data are not copied, so the new layer points at none of layer 0's
      // objects.
      if (tag.Code() == 102) {
        depth += Value(tag).starts_with("{") ? 1 : -1;
        continue;
      }
      if (depth > 0 || tag.Code() >= 1000) continue;
      tags.push_back(tag);
    }
  } else {
    tags.push_back(NewTag(0, "LAYER"));
    // The "0" here is replaced by a new handle in the loop below.
    if (handles_) tags.push_back(NewTag(5, "0"));
    if (version_ >= "AC1012") {
      tags.push_back(NewTag(330, table_handle));
      tags.push_back(NewTag(100, "AcDbSymbolTableRecord"));
      tags.push_back(NewTag(100, "AcDbLayerTableRecord"));
    }
    tags.push_back(NewTag(2, encoded));
    tags.push_back(NewTag(70, "0"));
    tags.push_back(NewTag(62, "7"));
    tags.push_back(NewTag(6, "CONTINUOUS"));
  }
  const RecordId id = AddRecord(Section::kTables, tags);
  Record& record = records_[id];
  // The copied or new tags then get this layer's own values: its name, flags 0, colour 7, the
  // table as owner and a new handle. Any other tag keeps layer 0's value.
  for (std::size_t i = 0; i < tags.size(); ++i) {
    switch (tags[i].Code()) {
      case 2:
        SetValue(record, i, encoded);
        break;
      case 70:
        SetInteger(record, i, 0);
        break;
      case 62:
        SetInteger(record, i, 7);
        break;
      case 330:
        SetValue(record, i, table_handle);
        break;
      case 5:
        if (handles_) SetValue(record, i, FormatHandle(NewHandle()));
        break;
      default:
        break;
    }
  }
  // The new layer is written just before the table's ENDTAB.
  before_[layer_table_.end].push_back(id);
  records_[layer_table_.end].has_before = true;
  layers_.push_back(id);
  layer_table_.records.push_back(id);

  Record& table = records_[layer_table_.head];
  // The table's count is only ever raised, to the number of layers known, never lowered.
  if (const auto count = FindTag(table, 70)) {
    if (ParseInteger(Value(Tags(table)[*count])).value_or(0) <
        static_cast<long long>(layers_.size())) {
      SetInteger(table, *count, static_cast<long long>(layers_.size()));
    }
  }
  Touch();
  return id;
}

// ---- handles

std::uint64_t Drawing::NewHandle() {
  // $HANDSEED names the next free handle, so the largest 64-bit handle is
  // never handed out: nothing could follow it.
  if (handles_exhausted_ || next_handle_ == std::numeric_limits<std::uint64_t>::max()) {
    throw base::Error(path_.string() +
                      " has no free handle left: $HANDSEED cannot pass FFFFFFFFFFFFFFFF");
  }
  const std::uint64_t handle = next_handle_++;
  // A header without $HANDSEED gets one at its end, which from then on tracks next_handle_.
  if (!handseed_tag_ && header_) {
    Record& header = records_[*header_];
    std::vector<Tag> tags(Tags(header).begin(), Tags(header).end());
    tags.push_back(NewTag(9, "$HANDSEED"));
    tags.push_back(NewTag(5, "0"));
    SetTags(header, tags);
    handseed_tag_ = {*header_, tags.size() - 1};
  }
  if (handseed_tag_) {
    // After each handle, the seed is set to the next free one: handing out 2A writes 2B.
    SetValue(records_[handseed_tag_->first], handseed_tag_->second, FormatHandle(next_handle_));
  }
  Touch();
  return handle;
}

std::string Drawing::FormatHandle(std::uint64_t handle) const {
  char buffer[20];
  // The result is upper-case hexadecimal without leading zeros, so 42 becomes "2A". The buffer
  // holds all 16 digits of the largest handle.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, handle, 16);
  return base::UCase(std::string_view(buffer, end - buffer));
}

// ---- entities

Drawing::Record& Drawing::Entity(RecordId entity) {
  // at() throws for an id out of range. An erased record is refused as well, so ids stay in range
  // after erasing but cannot be used.
  Record& record = records_.at(entity);
  if (record.erased) throw base::Error("the entity was erased");
  return record;
}

const Drawing::Record& Drawing::Entity(RecordId entity) const {
  const Record& record = records_.at(entity);
  if (record.erased) throw base::Error("the entity was erased");
  return record;
}

std::optional<RecordId> Drawing::FindEntity(std::string_view handle) const {
  // Blanks anywhere are refused, because ParseHandle would otherwise trim them. Case does not
  // matter: "2a" finds 2A.
  if (handle.empty() || handle.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
  const auto value = ParseHandle(handle);
  if (!value) return std::nullopt;
  const auto it = entities_.find(*value);
  // The index also misses a handle whose record has been erased since.
  if (it == entities_.end() || records_[it->second].erased) return std::nullopt;
  return it->second;
}

std::string Drawing::EntityType(RecordId entity) const {
  return std::string(Value(Tags(Entity(entity)).front()));
}

std::string Drawing::EntityHandle(RecordId entity) const {
  return std::string(Value(Entity(entity), 5));
}

std::string Drawing::EntityLayer(RecordId entity) const {
  const Record& record = Entity(entity);
  const auto index = FindCommon(record, 8);
  // An entity without a layer tag is on layer "0".
  return index ? Decode(Value(Tags(record)[*index])) : std::string("0");
}

int Drawing::EntityColor(RecordId entity) const {
  const Record& record = Entity(entity);
  const auto index = FindCommon(record, 62);
  // A missing or unreadable colour gives 256.
  return index ? static_cast<int>(ParseInteger(Value(Tags(record)[*index])).value_or(256)) : 256;
}

void Drawing::SetEntityLayer(RecordId entity, std::string_view layer) {
  Record& record = Entity(entity);
  const auto found = FindLayer(layer);
  if (!found) throw base::Error("the drawing has no layer \"" + std::string(layer) + "\"");
  // The layer's 2 value is copied as written, so the entity names the layer exactly as the table
  // does, even when it was asked for in another case.
  SetCommon(record, 8, Value(records_[*found], 2));
}

void Drawing::SetEntityColor(RecordId entity, int color) {
  Record& record = Entity(entity);
  if (color < 0 || color > 256) {
    throw base::Error("the colour number " + std::to_string(color) + " is not in 0..256");
  }
  const auto index = FindCommon(record, 62);
  if (index) {
    SetInteger(record, *index, color);
  } else if (color != 256) {
    SetCommon(record, 62, std::to_string(color));
  }
}

std::string Drawing::BlockName(RecordId insert) const {
  const Record& record = Entity(insert);
  if (Value(Tags(record).front()) != "INSERT") {
    throw base::Error("the entity " + EntityHandle(insert) + " is no block reference");
  }
  return Decode(Value(record, 2));
}

Point Drawing::InsertionPoint(RecordId insert) const {
  // This call only serves to refuse records that are not INSERTs.
  BlockName(insert);
  const Record& record = Entity(insert);
  // A missing code takes its default. A value that is not a number is an error naming its line.
  const auto number = [&](int code, double fallback) {
    const auto index = FindTag(record, code);
    if (!index) return fallback;
    const std::string_view text = TrimBlanks(Value(Tags(record)[*index]));
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
      throw base::Error(path_.string() + ", line " +
                        std::to_string(LineOf(Tags(record)[*index].Begin()) + 1) + ": \"" +
                        Shown(text) + "\" is not a number");
    }
    return value;
  };
  const Point p{number(10, 0), number(20, 0), number(30, 0)};
  Point n{number(210, 0), number(220, 0), number(230, 1)};
  // The extrusion direction defaults to 0,0,1; the point is then already in world coordinates.
  if (n.x == 0 && n.y == 0 && n.z == 1) return p;
  // The point is in object coordinates: the arbitrary axis algorithm gives
  // the object's x and y axes from its extrusion direction.
  const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (length == 0) return p;
  n = {n.x / length, n.y / length, n.z / length};
  const auto cross = [](const Point& a, const Point& b) {
    return Point{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  const auto unit = [](const Point& a) {
    const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return Point{a.x / l, a.y / l, a.z / l};
  };
  // The world y axis is crossed with the normal when its x and y are both under 1/64, otherwise
  // the world z axis is. For n = 0,0,-1, ax = -1,0,0 and ay = 0,1,0, so the point 1,2,3 becomes
  // -1,2,-3.
  const Point ax =
      unit(std::abs(n.x) < 1.0 / 64 && std::abs(n.y) < 1.0 / 64 ? cross(Point{0, 1, 0}, n)
                                                                : cross(Point{0, 0, 1}, n));
  const Point ay = unit(cross(n, ax));
  // The result is p.x times ax plus p.y times ay plus p.z times n.
  return Point{p.x * ax.x + p.y * ay.x + p.z * n.x, p.x * ax.y + p.y * ay.y + p.z * n.y,
               p.x * ax.z + p.y * ay.z + p.z * n.z};
}

RecordId Drawing::InsertBlock(const Point& point, std::string_view block, double x_scale,
                              double y_scale, double z_scale, double rotation) {
  // Coordinates, scales and angle must all be finite and no scale may be 0, before any tag is
  // made.
  for (const double v : {point.x, point.y, point.z, x_scale, y_scale, z_scale, rotation}) {
    if (!std::isfinite(v))
      throw base::Error("InsertBlock: a coordinate, scale or angle is not finite");
  }
  if (x_scale == 0 || y_scale == 0 || z_scale == 0) {
    throw base::Error("InsertBlock: a scale factor of 0");
  }
  const std::string key = base::LCase(block);
  const auto found = blocks_.find(key);
  const bool legacy = version_ < "AC1012";
  // The layouts are blocks too, but a reference to one is no drawing.
  if (found == blocks_.end() || key.starts_with("*model_space") ||
      key.starts_with("*paper_space") ||
      (!legacy &&
       std::find(block_records_.begin(), block_records_.end(), key) == block_records_.end())) {
    throw base::Error("the block \"" + std::string(block) + "\" is not defined in the drawing");
  }
  if (!entities_end_) throw base::Error(path_.string() + " has no ENTITIES section");
  if (!legacy && model_space_.empty()) {
    throw base::Error(path_.string() + " has no *Model_Space block record");
  }
  // The insert goes on the current layer when it exists, otherwise on "0", named as the layer
  // table writes it.
  const auto current = FindLayer(HeaderText("$CLAYER").value_or("0"));
  const std::string layer = current ? std::string(Value(records_[*current], 2)) : std::string("0");

  std::vector<Tag> tags;
  std::optional<std::uint64_t> handle;
  tags.push_back(NewTag(0, "INSERT"));
  if (handles_) {
    handle = NewHandle();
    tags.push_back(NewTag(5, FormatHandle(*handle)));
  }
  // Files older than AC1012 get no owner or subclass markers.
  if (!legacy) {
    tags.push_back(NewTag(330, model_space_));
    tags.push_back(NewTag(100, "AcDbEntity"));
  }
  tags.push_back(NewTag(8, layer));
  if (!legacy) tags.push_back(NewTag(100, "AcDbBlockReference"));
  tags.push_back(NewTag(2, found->second));
  tags.push_back(NewTag(10, FormatNumber(point.x)));
  tags.push_back(NewTag(20, FormatNumber(point.y)));
  tags.push_back(NewTag(30, FormatNumber(point.z)));
  // Scales of 1 and a rotation of 0 are left out.
  if (x_scale != 1) tags.push_back(NewTag(41, FormatNumber(x_scale)));
  if (y_scale != 1) tags.push_back(NewTag(42, FormatNumber(y_scale)));
  if (z_scale != 1) tags.push_back(NewTag(43, FormatNumber(z_scale)));
  if (rotation != 0) tags.push_back(NewTag(50, FormatNumber(rotation)));

  const RecordId id = AddRecord(Section::kEntities, tags);
  // The insert is written just before the ENDSEC of ENTITIES, after every entity there.
  before_[*entities_end_].push_back(id);
  records_[*entities_end_].has_before = true;
  if (handle) entities_.emplace(*handle, id);
  Touch();
  return id;
}

// ---- erasing

namespace {

bool IsPointer(int code) {
  // Tags with these codes hold handles of other objects; only these are checked for erased
  // targets.
  return (code >= 320 && code <= 369) || code == 390 || code == 480 || code == 481;
}

// Lists whose entries are pointers, in a record's own data: an entry that
// points at something erased goes, and the list's count (the code before
// its entries, where the list has one) goes down with it.
struct PointerList {
  std::string_view type;
  int code;
  int count_code;
};
constexpr PointerList kPointerLists[] = {
    {"GROUP", 340, 0},       // members
    {"IDBUFFER", 330, 0},    // entities of a layer or spatial index
    {"FIELDLIST", 330, 90},  // the drawing's fields
    {"HATCH", 330, 97},      // boundary objects of an associative hatch, per path
};

}  // namespace

void Drawing::EraseRecord(RecordId id, std::unordered_set<std::uint64_t>& erased,
                          std::vector<std::uint64_t>& pending) {
  // With handles on, the record's handle is noted as erased and dropped from entities_. It is also
  // queued so that the objects the record owns go too. Handles in its extension dictionary group
  // (360 inside {ACAD_XDICTIONARY) are queued as well.
  Record& record = records_[id];
  record.erased = true;
  Touch();
  if (!handles_) return;
  if (const auto handle = ParseHandle(Value(record, 5))) {
    erased.insert(*handle);
    entities_.erase(*handle);
    pending.push_back(*handle);
  }
  bool in_dictionary = false;
  for (const Tag& tag : Tags(record)) {
    // Each 102 tag sets the flag: true on opening {ACAD_XDICTIONARY, false on its closing brace or
    // any other group.
    if (tag.Code() == 102) in_dictionary = Value(tag) == "{ACAD_XDICTIONARY";
    if (in_dictionary && tag.Code() == 360) {
      if (const auto handle = ParseHandle(Value(tag))) pending.push_back(*handle);
    }
  }
}

bool Drawing::DropDeadAssociations(std::vector<Tag>& tags,
                                   const std::function<bool(const Tag&)>& gone) {
  // One point reference, from its `1 AcDbOsnapPointRef`, for each bit set in
  // the flags (90), in bit order. A reference to erased geometry goes with
  // its bit; with none left, or with the dimension itself gone, the
  // association has nothing left to say.
  std::size_t at = 0;
  while (at < tags.size() && !(tags[at].Code() == 100 && Value(tags[at]) == "AcDbDimAssoc")) ++at;
  // True keeps the record with tags trimmed, false means the association should go. Without an
  // AcDbDimAssoc marker there is nothing to trim.
  if (at == tags.size()) return true;
  std::optional<std::size_t> dimension;
  std::optional<std::size_t> flags_at;
  std::vector<std::size_t> starts;
  std::size_t end = tags.size();
  for (std::size_t i = at + 1; i < tags.size(); ++i) {
    const int code = tags[i].Code();
    if (code >= 1000) {
      end = i;
      break;
    }
    // The first 330 after the marker is the dimension, the first 90 the flags, and each 1 tag
    // starts a reference.
    if (code == 330 && !dimension) dimension = i;
    if (code == 90 && !flags_at) flags_at = i;
    if (code == 1) starts.push_back(i);
  }
  if (dimension && gone(tags[*dimension])) return false;
  if (!flags_at || starts.empty()) return true;
  const auto flags = ParseInteger(Value(tags[*flags_at]));
  if (!flags || *flags < 0) return true;
  long long kept_flags = *flags;
  long long unmatched = *flags;  // bits not yet matched to a reference
  std::vector<Tag> kept(tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(starts.front()));
  for (std::size_t k = 0; k < starts.size(); ++k) {
    // unmatched & -unmatched isolates the lowest set bit, so flags 6 give 2 for the first
    // reference and 4 for the second.
    const long long bit = unmatched & -unmatched;
    unmatched &= ~bit;
    const auto first = tags.begin() + static_cast<std::ptrdiff_t>(starts[k]);
    const auto last =
        tags.begin() + static_cast<std::ptrdiff_t>(k + 1 < starts.size() ? starts[k + 1] : end);
    // A reference with any pointer to erased geometry loses its bit: with flags 6 and the second
    // reference gone, 2 is left.
    if (std::any_of(first, last, gone)) {
      kept_flags &= ~bit;
    } else {
      kept.insert(kept.end(), first, last);
    }
  }
  // If nothing is kept past the head, every reference went.
  if (kept.size() == starts.front()) return false;
  kept.insert(kept.end(), tags.begin() + static_cast<std::ptrdiff_t>(end), tags.end());
  kept[*flags_at] = WithInteger(kept[*flags_at], kept_flags);
  tags = std::move(kept);
  return true;
}

bool Drawing::DropReferences(Record& record, const std::unordered_set<std::uint64_t>& erased) {
  // Handle 0 is never counted as erased. A record pointing at nothing erased is left untouched and
  // false is returned.
  const std::function<bool(const Tag&)> gone = [&](const Tag& tag) {
    if (!IsPointer(tag.Code())) return false;
    const auto handle = ParseHandle(Value(tag));
    return handle && *handle != 0 && erased.count(*handle) != 0;
  };
  const auto tags = Tags(record);
  if (std::none_of(tags.begin(), tags.end(), gone)) return false;
  const std::string type(Value(tags.front()));
  std::vector<Tag> source(tags.begin(), tags.end());
  // A DIMASSOC whose association has nothing left goes as a whole.
  if (type == "DIMASSOC" && !DropDeadAssociations(source, gone)) return true;

  const auto list = std::find_if(std::begin(kPointerLists), std::end(kPointerLists),
                                 [&](const PointerList& l) { return l.type == type; });
  const bool dictionary = type == "DICTIONARY" || type == "ACDBDICTIONARYWDFLT";
  std::vector<Tag> kept;
  kept.reserve(source.size());
  std::map<std::size_t, long long> dropped;  // count tag in kept -> entries gone
  bool data = false;                         // past the first subclass marker
  std::optional<std::size_t> group;          // where the open 102 group starts in kept
  std::optional<std::size_t> count;          // the open list's count in kept
  for (std::size_t i = 0; i < source.size(); ++i) {
    const Tag& tag = source[i];
    if (tag.Code() == 102) {
      if (Value(tag).starts_with("{")) {
        // Each opening 102 notes where its group begins in kept, so a group emptied of pointers
        // can be dropped together with its braces.
        group = kept.size();
        kept.push_back(tag);
        continue;
      }
      if (group) {
        // A list left empty goes as a whole.
        if (kept.size() == *group + 1) {
          kept.pop_back();
        } else {
          kept.push_back(tag);
        }
        group.reset();
        continue;
      }
    }
    // Subclass markers inside groups do not count; the data starts at the first marker outside
    // them.
    if (!group && tag.Code() == 100) data = true;
    // The latest count tag seen is the one used, so each HATCH path's 97 counts only its own
    // entries.
    if (data && list != std::end(kPointerLists) && tag.Code() == list->count_code) {
      count = kept.size();
    }
    if (!gone(tag)) {
      kept.push_back(tag);
      continue;
    }
    if (group) continue;  // a reactor, an extension dictionary, a block reference
    // A dictionary entry is a 3 name followed by its 350 or 360 pointer, and both go.
    if (data && dictionary && (tag.Code() == 350 || tag.Code() == 360)) {
      if (!kept.empty() && kept.back().Code() == 3) kept.pop_back();  // the entry's name
      continue;
    }
    if (data && type == "SORTENTSTABLE" && tag.Code() == 331) {
      if (i + 1 < source.size() && source[i + 1].Code() == 5) ++i;  // its sort handle
      continue;
    }
    if (data && list != std::end(kPointerLists) && tag.Code() == list->code) {
      if (count) ++dropped[*count];
      continue;
    }
    // Anywhere else a pointer is no entry of a list the drawing knows (the
    // data of an XRECORD, for one): it becomes null, so that whatever
    // counts on its place still finds it there.
    kept.push_back(WithValue(tag, "0"));
  }
  // Each count goes down by the entries dropped after it, so 97 of 3 with one gone becomes 2. An
  // unreadable count becomes 0.
  for (const auto& [at, n] : dropped) {
    kept[at] = WithInteger(kept[at], ParseInteger(Value(kept[at])).value_or(n) - n);
  }
  SetTags(record, kept);
  // A group without members is no group.
  return type == "GROUP" &&
         std::none_of(kept.begin(), kept.end(), [](const Tag& tag) { return tag.Code() == 340; });
}

std::size_t Drawing::EraseLayerEntities(std::string_view layer) {
  std::unordered_set<std::uint64_t> erased;
  std::vector<std::uint64_t> pending;  // erased handles whose owned objects go too
  std::size_t count = 0;
  // Returns the number of entities erased, not counting the attributes, vertices and owned objects
  // that go with them.
  for (RecordId id = 0; id < records_.size(); ++id) {
    Record& record = records_[id];
    // Only entity records in ENTITIES are looked at; structure records and followers are skipped
    // here.
    if (record.erased || record.section != Section::kEntities || Tags(record).empty() ||
        Tags(record).front().Code() != 0) {
      continue;
    }
    const std::string_view type = Value(Tags(record).front());
    if (IsStructure(type) || IsSubEntity(type)) continue;
    const auto space = FindCommon(record, 67);
    // Entities with 67 set to 1 are left alone.
    if (space && ParseInteger(Value(Tags(record)[*space])).value_or(0) == 1) continue;
    if (!base::EqualsIgnoreCase(EntityLayer(id), layer)) continue;
    // A POLYLINE, or an INSERT with 66 set to 1, is followed by VERTEX or ATTRIB records up to a
    // SEQEND, and these go with it.
    const bool has_followers =
        type == "POLYLINE" ||
        (type == "INSERT" && ParseInteger(Value(record, 66)).value_or(0) == 1);
    EraseRecord(id, erased, pending);
    ++count;
    // Followers are only looked for among the file's own records, which stand in file order.
    if (!has_followers || id >= original_records_) continue;
    for (RecordId next = id + 1; next < original_records_; ++next) {
      const std::string_view next_type = Value(Tags(records_[next]).front());
      if (!IsSubEntity(next_type)) break;
      EraseRecord(next, erased, pending);
      if (next_type == "SEQEND") break;
    }
  }
  if (count == 0) return 0;

  // Objects owned by what is erased, directly (an image's reactor) or
  // through others (an extension dictionary and its entries), go with it.
  std::unordered_map<std::uint64_t, RecordId> objects;
  std::unordered_multimap<std::uint64_t, RecordId> owned;
  for (RecordId id = 0; id < records_.size(); ++id) {
    const Record& record = records_[id];
    if (record.erased || record.section != Section::kObjects || Tags(record).empty()) continue;
    if (const auto handle = ParseHandle(Value(record, 5))) objects.emplace(*handle, id);
    // The owner stands before the first subclass marker, outside groups.
    int depth = 0;
    for (const Tag& tag : Tags(record)) {
      if (tag.Code() == 102) depth += Value(tag).starts_with("{") ? 1 : -1;
      if (depth == 0 && tag.Code() == 100) break;
      if (depth == 0 && tag.Code() == 330) {
        if (const auto owner = ParseHandle(Value(tag))) owned.emplace(*owner, id);
        break;
      }
    }
  }
  const auto erase_owned = [&] {
    // The loop works through pending until it is empty. Each handle takes down the object with
    // that handle and every object it owns, and their handles join pending in turn, so whole
    // chains of ownership go. Records already erased are not taken again, so a cycle ends.
    while (!pending.empty()) {
      const std::uint64_t handle = pending.back();
      pending.pop_back();
      std::vector<RecordId> doomed;
      if (const auto it = objects.find(handle); it != objects.end()) doomed.push_back(it->second);
      const auto [first, last] = owned.equal_range(handle);
      for (auto it = first; it != last; ++it) doomed.push_back(it->second);
      for (const RecordId id : doomed) {
        if (!records_[id].erased) EraseRecord(id, erased, pending);
      }
    }
  };
  erase_owned();
  // What is left must not point at what is gone. Mending may leave a record
  // with no reason to be, whose going needs mending in turn.
  for (bool more = true; more;) {
    more = false;
    for (RecordId id = 0; id < records_.size(); ++id) {
      // Erased and empty records are skipped.
      if (records_[id].erased || records_[id].count == 0) continue;
      if (DropReferences(records_[id], erased)) {
        EraseRecord(id, erased, pending);
        more = true;
      }
    }
    erase_owned();
  }
  return count;
}

// ---- writing

void Drawing::ForEachWritten(const std::function<void(const Record&)>& visit) const {
  // New records go before the record they were placed at, which may be a
  // new one itself (a layer added to a table the drawing did not have).
  // Only such records take the detour; the file's own go straight out.
  const std::function<void(RecordId)> visit_placed = [&](RecordId id) {
    // has_before is only set together with an entry in before_, so at() finds one.
    for (const RecordId added : before_.at(id)) {
      if (records_[added].has_before) visit_placed(added);
      if (!records_[added].erased) visit(records_[added]);
    }
  };
  for (RecordId id = 0; id < original_records_; ++id) {
    const Record& record = records_[id];
    if (record.has_before) visit_placed(id);
    if (!record.erased) visit(record);
  }
}

void Drawing::Emit(const std::function<void(std::string_view)>& sink) const {
  // Tags that follow each other in a buffer go out as one piece: an
  // untouched stretch of the file is a single call.
  const char* run = nullptr;
  std::size_t run_size = 0;
  const auto add = [&](std::string_view bytes) {
    // Pieces that lie next to each other in memory merge. The file's bytes 0..500 followed by
    // 500..520 make one piece of 520 bytes.
    if (run != nullptr && run + run_size == bytes.data()) {
      run_size += bytes.size();
      return;
    }
    if (run_size != 0) sink(std::string_view(run, run_size));
    run = bytes.data();
    run_size = bytes.size();
  };
  ForEachWritten([&](const Record& record) {
    for (const Tag& tag : Tags(record)) add(Bytes(tag));
  });
  // The trailer after 0 EOF goes last, unchanged.
  add(std::string_view(file_).substr(trailer_begin_));
  if (run_size != 0) sink(std::string_view(run, run_size));
}

void Drawing::VisitRecords(
    const std::function<void(Section, std::span<const TagView>)>& visit) const {
  std::vector<TagView> views;
  ForEachWritten([&](const Record& record) {
    views.clear();
    for (const Tag& tag : Tags(record)) views.push_back(TagView{tag.Code(), Value(tag)});
    // The views are reused for each record, so they are only valid during the call to visit.
    if (!views.empty()) visit(record.section, views);
  });
}

std::size_t Drawing::LineOfValue(std::string_view value) const {
  const std::less<const char*> before;
  // A value outside the file's parsed bytes, such as one in added_ or the trailer, gives 0.
  if (before(value.data(), file_.data()) || !before(value.data(), file_.data() + trailer_begin_)) {
    return 0;
  }
  return LineOf(static_cast<std::uint64_t>(value.data() - file_.data()));
}

std::string Drawing::Text() const {
  std::string out;
  out.reserve(file_.size() + added_.size());
  Emit([&out](std::string_view piece) { out += piece; });
  return out;
}

bool Drawing::ChangedOnDisk(os::FileSystem& fs) const {
  // A drawing built from text in memory has no file to compare with.
  if (!loaded_) return false;
  try {
    const std::filesystem::path target = fs.Resolve(path_);
    const std::optional<os::FileInfo> info = fs.Info(target);
    // A file moved away or replaced by another program is no longer the
    // one this drawing came from.
    if (!info || info->stamp != loaded_->stamp) return true;
    // Some file systems keep the time to the second or coarser; the bytes
    // decide.
    return os::FingerprintOf(fs, target) != loaded_;
  } catch (const os::SystemError& error) {
    throw base::Error("cannot save the drawing " + path_.string() + ": " + error.what());
  }
}

void Drawing::Save(os::FileSystem& fs) {
  // The drawing refuses to overwrite a file that changed since it was loaded. The new fingerprint
  // then becomes the reference for the next save.
  if (ChangedOnDisk(fs)) throw ChangedOnDiskError(path_);
  loaded_ = os::ReplaceFile(
      fs, path_, [this](const os::Sink& sink) { Emit(sink); }, "the drawing");
  changed_ = false;
}

void Drawing::SaveCopy(const std::filesystem::path& file, os::FileSystem& fs) const {
  // Writes to another path without checking or updating loaded_ or changed_, so the drawing stays
  // tied to its own file.
  os::ReplaceFile(
      fs, file, [this](const os::Sink& sink) { Emit(sink); }, "the drawing");
}

ChangedOnDiskError::ChangedOnDiskError(const std::filesystem::path& file)
    : base::Error("the drawing " + file.string() +
                  " was changed by another program since it was opened") {}

}  // namespace arv::dxf
