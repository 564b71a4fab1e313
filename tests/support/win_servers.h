// The deliverables as a client and an administrator meet them under Wine:
// programs run to their end, registry entries read under HKEY_LOCAL_MACHINE,
// objects created by the ProgID and called late-bound, server processes
// counted by name.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "platform/win/wide.h"
#include "platform/win/windows_api.h"

namespace arv::test_support {

// The build gives the programs' Unix paths; Wine shows the root as drive Z:.
inline std::wstring WindowsPath(const char* unix_path) {
  std::wstring path = L"Z:" + win::Wide(unix_path);
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// Runs a command line and returns its exit code once it and every process
// it started have ended: an uninstaller hands its work to a copy of itself
// and ends at once.
inline DWORD RunCommand(std::wstring command) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start " << win::Narrow(command);
    CloseHandle(job);
    return 0xFFFFFFFF;
  }
  EXPECT_TRUE(AssignProcessToJobObject(job, process.hProcess));
  ResumeThread(process.hThread);
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0) << win::Narrow(command);
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  for (int i = 0; i < 1200; ++i) {
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info,
                                   nullptr) ||
        info.ActiveProcesses == 0) {
      break;
    }
    Sleep(50);
  }
  EXPECT_EQ(info.ActiveProcesses, 0u) << win::Narrow(command);
  CloseHandle(job);
  return code;
}

inline DWORD RunProgram(const std::wstring& path, const std::wstring& arguments) {
  return RunCommand(L"\"" + path + L"\" " + arguments);
}

// The identifiers as the program's own type library gives them.
struct Identifiers {
  GUID libid{};
  IID iid{};
  CLSID clsid{};
};

inline Identifiers IdentifiersOf(const std::wstring& program) {
  Identifiers ids;
  ITypeLib* library = nullptr;
  EXPECT_EQ(LoadTypeLibEx(program.c_str(), REGKIND_NONE, &library), S_OK);
  if (library == nullptr) return ids;
  TLIBATTR* lib = nullptr;
  library->GetLibAttr(&lib);
  ids.libid = lib->guid;
  library->ReleaseTLibAttr(lib);
  for (UINT i = 0; i < library->GetTypeInfoCount(); ++i) {
    ITypeInfo* info = nullptr;
    library->GetTypeInfo(i, &info);
    TYPEATTR* attr = nullptr;
    info->GetTypeAttr(&attr);
    if (attr->typekind == TKIND_COCLASS) ids.clsid = attr->guid;
    if (attr->typekind == TKIND_DISPATCH || attr->typekind == TKIND_INTERFACE) ids.iid = attr->guid;
    info->ReleaseTypeAttr(attr);
    info->Release();
  }
  library->Release();
  return ids;
}

inline std::wstring Text(const GUID& guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

inline bool MachineKeyExists(const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// A text value of a key (no name: its default value); empty when missing.
inline std::wstring MachineValue(const std::wstring& path, const wchar_t* name = nullptr) {
  wchar_t value[512] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  return value;
}

inline constexpr wchar_t kClasses[] = L"Software\\Classes\\";

inline bool KeyExists(const std::wstring& class_path) {
  return MachineKeyExists(kClasses + class_path);
}

inline std::wstring DefaultValue(const std::wstring& class_path) {
  return MachineValue(kClasses + class_path);
}

// The keys a registration writes besides the shared ProgID.
inline std::vector<std::wstring> KeysOf(const Identifiers& ids) {
  return {L"CLSID\\" + Text(ids.clsid), L"Interface\\" + Text(ids.iid),
          L"TypeLib\\" + Text(ids.libid)};
}

inline int ProcessesNamed(const std::wstring& exe) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, exe.c_str()) == 0) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

inline bool WaitUntilNoProcess(const std::wstring& exe) {
  for (int i = 0; i < 200; ++i) {
    if (ProcessesNamed(exe) == 0) return true;
    Sleep(50);
  }
  return false;
}

// A fresh object of the class the ProgID names, through COM.
inline IDispatch* CreateByProgId() {
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(L"AcadArvelon.VTAClass", &clsid), S_OK);
  IDispatch* object = nullptr;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  return object;
}

// What a late-bound call of StartArvelon gave back.
struct Outcome {
  HRESULT result = E_FAIL;
  VARTYPE type = VT_ERROR;
  SCODE scode = 0;
  std::wstring source;
  std::wstring description;
};

inline Outcome StartArvelon(IDispatch* object, const wchar_t* word) {
  Outcome outcome;
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(L"StartArvelon")};
  EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  VARIANT arg;
  VariantInit(&arg);
  V_VT(&arg) = VT_BSTR;
  V_BSTR(&arg) = SysAllocString(word);
  DISPPARAMS params{&arg, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  V_VT(&result) = VT_ERROR;
  EXCEPINFO exception{};
  UINT arg_error = 0;
  outcome.result = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                  &result, &exception, &arg_error);
  outcome.type = V_VT(&result);
  outcome.scode = exception.scode;
  if (exception.bstrSource) outcome.source = exception.bstrSource;
  if (exception.bstrDescription) outcome.description = exception.bstrDescription;
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  VariantClear(&result);
  VariantClear(&arg);
  return outcome;
}

}  // namespace arv::test_support
