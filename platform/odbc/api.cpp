#include "platform/odbc/api.h"

#include <algorithm>
#include <filesystem>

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

std::filesystem::path Utf8Path(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string DriverSidePath(const std::string& path) {
#ifdef _WIN32
  // Wine's kernel32 alone has this export; it gives the host path of a
  // Windows one, allocated on the process heap.
  using ToHost = char*(__cdecl*)(const wchar_t*);
  static const auto to_host = reinterpret_cast<ToHost>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (to_host == nullptr) return path;
  const std::wstring absolute = std::filesystem::absolute(Utf8Path(path)).wstring();
  char* host = to_host(absolute.c_str());
  if (host == nullptr) return path;
  std::string out(host);
  HeapFree(GetProcessHeap(), 0, host);
  return out;
#else
  return path;
#endif
}

}  // namespace arv::odbc
