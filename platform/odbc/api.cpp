#include "platform/odbc/api.h"

#include <algorithm>

#include "platform/odbc/wide.h"

namespace arv::odbc {

Diagnostics ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostics out;
  // A few records say what went wrong; a driver may pile up many more.
  for (SQLSMALLINT record = 1; record <= 4; ++record) {
    std::u16string state(6, u'\0');
    std::u16string message(1024, u'\0');
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(type, handle, record, Wide(state), &native, Wide(message),
                                        static_cast<SQLSMALLINT>(message.size()), &length);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    state.resize(5);
    message.resize(std::min<std::size_t>(static_cast<std::size_t>(length), message.size() - 1));
    out.states.push_back(Utf8(state));
    out.natives.push_back(static_cast<long>(native));
    std::string text = Utf8(message);
    // Enough to tell the fault; some drivers quote the whole statement.
    if (text.size() > 300) {
      std::size_t cut = 300;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      text = text.substr(0, cut) + "...";
    }
    out.text += (out.text.empty() ? "" : "; ") + ("[" + Utf8(state) + "] " + text);
  }
  if (out.text.empty()) out.text = "the driver gave no diagnostics";
  return out;
}

}  // namespace arv::odbc
