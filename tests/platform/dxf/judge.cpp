/*
 * Runs the ezdxf judge script with a subcommand and single-quoted paths, and parses what it prints
 * as JSON for the drawing makers and the dump. It also reads and writes files byte for byte. Every
 * call through the script needs ARV_SOURCE_DIR to find it. A nonzero exit becomes a
 * std::runtime_error that carries the script's whole output.
 */
#include "tests/platform/dxf/judge.h"

#include <stdlib.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace arv::dxf::testing {

namespace {

// Standard error is merged into the captured text by the trailing "2>&1", so a failing script's
// messages reach the exception message along with its normal output.
std::string Judge(const std::string& arguments) {
  const char* source = std::getenv("ARV_SOURCE_DIR");
  if (source == nullptr) throw std::runtime_error("ARV_SOURCE_DIR is not set");
  const std::string script = std::string(source) + "/tests/platform/dxf/dxf_judge.py";
  // Debian's own python3, which has ezdxf; not whatever python3 is first on PATH.
  const std::string command = "/usr/bin/python3 '" + script + "' " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string output;
  std::array<char, 65536> buffer{};
  // Reads in 64 KiB chunks until fread returns 0, at end of output or on a read error, so output
  // of any length is kept whole.
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    output.append(buffer.data(), n);
  }
  // pclose gives the shell's wait status, so a script error and a killed process both show as
  // nonzero here.
  const int status = ::pclose(pipe);
  if (status != 0) throw std::runtime_error(command + " failed:\n" + output);
  return output;
}

// Wraps a path in single quotes so that names with spaces, such as "Noord 12.dxf", reach the
// script as one argument.
std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

}  // namespace

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Puts a '\r' before each '\n', so "0\nEOF\n" becomes "0\r\nEOF\r\n". Text that already has CRLF
// endings would get a second '\r'.
std::string WithCrlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

nlohmann::json MakeDrawing(const std::filesystem::path& path, const std::string& version) {
  return nlohmann::json::parse(Judge("make " + Quoted(path) + " " + version));
}

nlohmann::json MakeLinkedDrawing(const std::filesystem::path& path) {
  return nlohmann::json::parse(Judge("linked " + Quoted(path)));
}

void ToDxflibLayout(const std::filesystem::path& path) {
  Judge("dxflib " + Quoted(path));
}

nlohmann::json Dump(const std::filesystem::path& path) {
  return nlohmann::json::parse(Judge("dump " + Quoted(path)));
}

}  // namespace arv::dxf::testing
