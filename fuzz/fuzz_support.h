// What every fuzz target shares: a broken invariant stops the run like a
// crash does, so libFuzzer keeps the input that broke it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace arv::fuzz {

inline void Check(bool ok, std::string_view what, std::string_view detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %.*s [%.*s]\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// With ARV_FUZZ_VERBOSE set, the errors the code raised are shown: to check
// that the seeds of a corpus get past the first refusal.
inline void Refused(std::string_view why) {
  static const bool verbose = std::getenv("ARV_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "refused: %.*s\n", static_cast<int>(why.size()), why.data());
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace arv::fuzz
