// The connection texts of the record sources. Input: the text itself. The
// parser opens and creates nothing, so any text is safe to give it; it either
// names a database file or raises base::Error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/dialect/connection_text.h"
#include "src/base/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = arv::fuzz::AsText(data, size);
  try {
    const arv::dialect::ConnectionTarget target = arv::dialect::ParseConnectionText(text);
    arv::fuzz::Check(!target.database_file.empty(), "a parsed text names a file", text);
  } catch (const arv::base::Error& e) {
    arv::fuzz::Refused(e.what());
  }
  return 0;
}
