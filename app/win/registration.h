// The registry entries that let COM start the server: the class with its
// LocalServer32 command, the ProgID, the interface (marshalled from the type
// library) and the type library. Written under HKEY_LOCAL_MACHINE, as an
// installer does: that is where every COM implementation reads classes.
#pragma once

#include <string>

#include "platform/win/windows_api.h"

namespace arv::win_server {

inline constexpr wchar_t kProgId[] = L"AcadArvelon.VTAClass";
inline constexpr wchar_t kClassName[] = L"VTAClass";
inline constexpr wchar_t kInterfaceName[] = L"_VTAClass";

struct Identity {
  const wchar_t* server;  // "AcadArvelon2017"
  CLSID clsid;
  IID iid;
  GUID libid;
};

// The program's own full path.
std::wstring ModulePath();

// Raises base::Error when an entry cannot be written.
void Register(const Identity& identity, const std::wstring& program);
// Removes what Register wrote. The ProgID is shared by both deliverables:
// it goes only while it still names this server's class.
void Unregister(const Identity& identity);

std::wstring GuidText(const GUID& guid);

}  // namespace arv::win_server
