/*
 * Carries out the process seam with Win32 calls for the local clock, the running module's path,
 * file attributes and the end of the process. A clock fixed at construction replaces the system's.
 */
#include "platform/win/win_process.h"

#include "platform/win/wide.h"
#include "platform/win/windows_api.h"
#include "src/base/error.h"

namespace arv::win {

base::DateTime WinProcess::Now() {
  if (fixed_now_) return *fixed_now_;
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return base::DateTime::FromParts(local.wYear, local.wMonth, local.wDay, local.wHour,
                                   local.wMinute, local.wSecond);
}

// Cuts at the last backslash or slash, e.g. "C:\x\a.exe" gives "C:\x"; a path with neither gives
// an empty text.
std::wstring FolderOf(std::wstring_view path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring_view::npos) return {};
  std::wstring folder(path.substr(0, slash));
  // A program in a drive's root keeps that root whole ("C:\"), as the
  // system's own folder texts do.
  if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
  return folder;
}

std::string WinProcess::ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      throw base::Error("Kan de map van het programma niet bepalen: " +
                        SystemMessage(GetLastError()));
    }
    // GetModuleFileNameW returns the full buffer size when the path did not fit, so only a shorter
    // length means a whole path; otherwise the buffer doubles, 260 to 520 and so on.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // Cut short: a long path (\\?\...) needs a larger buffer.
    path.resize(path.size() * 2);
  }
  return Narrow(FolderOf(path));
}

bool WinProcess::FileExists(std::string_view path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  // True only for an existing file: a missing path or a folder gives false.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void WinProcess::EndProcess() {
  ExitProcess(0);
}

}  // namespace arv::win
