// Record sources for a build that has no database driver linked in: every
// data control keeps its connection and query texts, and the first attempt
// to reach a database raises an error that says so.
#pragma once

#include "src/host/records.h"

namespace arv::win_server {

class NoDatabase : public host::RecordSourceFactory {
 public:
  std::unique_ptr<host::DataControl> CreateDataControl(std::string_view name) override;
};

}  // namespace arv::win_server
