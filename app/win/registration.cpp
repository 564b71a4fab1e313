/*
 * Writes and removes machine-wide COM registration for the server: the class with its ProgID, the
 * dispatch interface marshalled by the type library, and the type library entry. Register first
 * loads the type library from the program, so nothing is written when that fails. Each key goes
 * through Set, which throws on the first failure and can leave earlier keys in place. Unregister
 * deletes the trees, removing the ProgID only while it still names this class.
 */
#include "app/win/registration.h"

#include "platform/win/wide.h"
#include "src/base/error.h"

namespace arv::win_server {

namespace {

// Prefixed to every key under HKEY_LOCAL_MACHINE, so the entries apply to all users.
constexpr wchar_t kClasses[] = L"Software\\Classes\\";
// The type library marshaller, for an oleautomation interface.
constexpr wchar_t kTypeLibMarshaller[] = L"{00020424-0000-0000-C000-000000000046}";

[[noreturn]] void Fail(const std::wstring& what, LSTATUS status) {
  throw base::Error("Cannot register " + win::Narrow(what) + ": " +
                    win::SystemMessage(static_cast<unsigned long>(status)));
}

// Sets the key's value `name` (empty: its default value) to `value`,
// creating the key.
void Set(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY opened = nullptr;
  const std::wstring path = kClasses + key;
  LSTATUS status =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_SET_VALUE, nullptr, &opened, nullptr);
  if (status != ERROR_SUCCESS) Fail(path, status);
  // The size is in bytes and includes the terminator: "1.0" takes 4 × 2 = 8 bytes.
  status = RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS) Fail(path, status);
}

void Remove(const std::wstring& key) {
  const std::wstring path = kClasses + key;
  // A missing key counts as success. RegDeleteKeyW then runs on the key itself, and its result is
  // ignored.
  const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    return;
  }
  Fail(path, status);
}

std::wstring Read(const std::wstring& key) {
  // Holds 63 characters plus the terminator, enough for a braced GUID. A missing or longer value
  // gives an empty string.
  wchar_t value[64] = {};
  DWORD size = sizeof value;
  const std::wstring path = kClasses + key;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value,
                   &size) != ERROR_SUCCESS) {
    return {};
  }
  return value;
}

}  // namespace

std::wstring GuidText(const GUID& guid) {
  wchar_t text[40] = {};
  // The braced form is 38 characters plus the terminator, which fits in 40.
  StringFromGUID2(guid, text, 40);
  return text;
}

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw base::Error("Cannot tell the program's own path");
    // A result equal to the buffer size means the path was cut off, so the buffer doubles and the
    // call repeats: 260 becomes 520.
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);
  }
}

void Register(const Identity& identity, const std::wstring& program) {
  ITypeLib* library = nullptr;
  // REGKIND_NONE loads the library without registering it; the keys are written below.
  HRESULT result = LoadTypeLibEx(program.c_str(), REGKIND_NONE, &library);
  if (FAILED(result)) {
    throw base::Error("Cannot load the type library of " + win::Narrow(program) + ": " +
                      win::SystemMessage(static_cast<unsigned long>(result)));
  }

  const std::wstring clsid = GuidText(identity.clsid);
  const std::wstring iid = GuidText(identity.iid);
  const std::wstring libid = GuidText(identity.libid);
  const std::wstring klass = L"CLSID\\" + clsid;
  Set(klass, nullptr, kClassName);
  // Quoted, as the server path's reader expects, so a path with spaces stays one program.
  Set(klass + L"\\LocalServer32", nullptr, L"\"" + program + L"\"");
  Set(klass + L"\\ProgID", nullptr, kProgId);
  Set(klass + L"\\TypeLib", nullptr, libid);
  Set(klass + L"\\Version", nullptr, L"1.0");
  Set(klass + L"\\Programmable", nullptr, L"");
  Set(kProgId, nullptr, kClassName);
  Set(std::wstring(kProgId) + L"\\CLSID", nullptr, clsid);

  // Written by hand rather than by RegisterTypeLib, which writes wherever
  // HKEY_CLASSES_ROOT sends it (HKEY_CURRENT_USER, for some users).
  const std::wstring interface_key = L"Interface\\" + iid;
  Set(interface_key, nullptr, kInterfaceName);
  Set(interface_key + L"\\ProxyStubClsid32", nullptr, kTypeLibMarshaller);
  Set(interface_key + L"\\ProxyStubClsid", nullptr, kTypeLibMarshaller);
  Set(interface_key + L"\\TypeLib", nullptr, libid);
  // The TypeLib key carries the LIBID as its default value and a separate Version value.
  Set(interface_key + L"\\TypeLib", L"Version", L"1.0");

  const std::wstring version = L"TypeLib\\" + libid + L"\\1.0";
  Set(version, nullptr, L"AcadArvelon (" + std::wstring(identity.server) + L")");
  Set(version + L"\\0\\win32", nullptr, program);
  Set(version + L"\\FLAGS", nullptr, L"0");
  const std::size_t slash = program.find_last_of(L'\\');
  // HELPDIR is the program's directory, or empty when the path has no backslash.
  Set(version + L"\\HELPDIR", nullptr,
      slash == std::wstring::npos ? std::wstring() : program.substr(0, slash));
  library->Release();
}

void Unregister(const Identity& identity) {
  const std::wstring clsid = GuidText(identity.clsid);
  // A ProgID now naming another class is left alone; the other keys are removed regardless.
  if (Read(std::wstring(kProgId) + L"\\CLSID") == clsid) Remove(kProgId);
  Remove(L"CLSID\\" + clsid);
  Remove(L"Interface\\" + GuidText(identity.iid));
  Remove(L"TypeLib\\" + GuidText(identity.libid));
}

}  // namespace arv::win_server
