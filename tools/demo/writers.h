// Writing the demo installation's files from the model.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "src/base/datetime.h"
#include "tools/demo/model.h"

namespace arv::demo {

// The free-table store with the users table: `login` works in `project`.
void WriteUsers(const std::filesystem::path& file, std::string_view login,
                const std::filesystem::path& project);

struct ContainerCounts {
  long long never_inspected = 0;  // trees of the map without rows
  long long inspections = 0;
  long long measures = 0;
};

// The project container, made with the project's own DDL and filled.
ContainerCounts WriteContainer(const std::filesystem::path& file, const Town& town,
                               std::uint64_t seed, base::DateTime today);

// The map drawing, an ASCII DXF of release 2000.
void WriteDrawing(const std::filesystem::path& file, const Town& town, base::DateTime today);

}  // namespace arv::demo
