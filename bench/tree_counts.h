// The command line the map benchmarks share: the sizes of map to measure and
// how often, and a fresh folder for their demo installations.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arv::bench {

struct TreeCounts {
  std::vector<long long> trees;  // 10 000 and 100 000 when none is given
  int repeat = 3;
};

// "[--trees N ...] [--repeat R]"; the arguments in `passed` (another
// library's) are let through. None, after the usage, for anything else.
inline std::optional<TreeCounts> ParseTreeCounts(int argc, char** argv,
                                                 std::initializer_list<std::string_view> passed = {}) {
  TreeCounts counts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--trees" && i + 1 < argc) {
      counts.trees.push_back(std::stoll(argv[++i]));
    } else if (arg == "--repeat" && i + 1 < argc) {
      counts.repeat = std::max(1, std::stoi(argv[++i]));
    } else if (std::find(passed.begin(), passed.end(), arg) == passed.end()) {
      std::fprintf(stderr, "usage: %s [--trees N ...] [--repeat R]\n", argv[0]);
      return std::nullopt;
    }
  }
  if (counts.trees.empty()) counts.trees = {10'000, 100'000};
  return counts;
}

// A new folder under the temporary one; empty when none could be made.
inline std::filesystem::path FreshFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace arv::bench
