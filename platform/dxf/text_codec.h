// Text of a DXF file to UTF-8 and back. Files before AC1021 are written in
// the code page of $DWGCODEPAGE (Windows-1252 is the one handled; others are
// passed through byte for byte) with \U+XXXX for other characters; later
// files are UTF-8, where \U+XXXX may still occur.
#pragma once

#include <string>
#include <string_view>

namespace arv::dxf {

std::string DecodeText(std::string_view raw, bool utf8, bool cp1252);
// Raises an error for text that is no valid UTF-8.
std::string EncodeText(std::string_view text, bool utf8, bool cp1252);

// Text from a file as an error message shows it: bytes that are no
// printable UTF-8 as \xNN, and no more than its first 40 characters, so an
// error about a binary file is still a line of text.
std::string Shown(std::string_view raw);

}  // namespace arv::dxf
