// A read-only pass over an ASCII DXF file for painting it: the file as its
// group-code/value pairs, text decoded to UTF-8. Files before AC1021 are read
// as Windows-1252 (unless $DWGCODEPAGE names another code page, whose bytes
// pass through); \U+XXXX escapes are decoded in every version. Line endings
// may be LF or CRLF and a UTF-8 byte-order mark may lead. Errors are
// base::Error naming the file and, for a malformed one, the line.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace arv::picture {

struct Tag {
  int code = 0;
  std::string value;     // UTF-8, without the line ending
  std::size_t line = 0;  // of the group code, from 1
};

std::vector<Tag> ReadDxfTags(const std::filesystem::path& path);
// The same for bytes already in memory; `name` stands for the file in errors.
std::vector<Tag> ParseDxfTags(std::string_view bytes, const std::string& name);

}  // namespace arv::picture
