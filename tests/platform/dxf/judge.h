// Helpers of the DXF adapter's tests: a scratch folder per test and the
// independent judge, ezdxf, run through tests/platform/dxf/dxf_judge.py.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/temp_folder.h"

namespace arv::dxf::testing {

using ScratchFolder = arv::test_support::TempFolder;

std::string ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// Every "\n" as "\r\n".
std::string WithCrlf(const std::string& text);

// Writes a drawing of that version ("R12", "R2018") and returns the handles
// of its trees, presentation copies, kept entities and paper-space line.
nlohmann::json MakeDrawing(const std::filesystem::path& path, const std::string& version);
// Writes an R2018 drawing whose entities hang together in every way that
// erasing must mend (objects they own, block reference lists, pointers in
// XRECORDs, dimension associations, field lists, ID buffers, groups, hatch
// boundaries) and returns the handles of the model-space entities by layer.
nlohmann::json MakeLinkedDrawing(const std::filesystem::path& path);
// Moves the layer and colour of each model-space entity behind the entity's
// own subclass marker, as dxflib (QCAD, older LibreCAD) writes them.
void ToDxflibLayout(const std::filesystem::path& path);
// What ezdxf reads from the file, its audit and a raw scan of the tags.
nlohmann::json Dump(const std::filesystem::path& path);

}  // namespace arv::dxf::testing
