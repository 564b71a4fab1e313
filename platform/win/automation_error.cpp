/*
 * Turns the exception being handled into a failure code and a wide-character description, and
 * hands that to an automation client either as an EXCEPINFO for late-bound calls or as the
 * thread's error object for early-bound ones.
 */
#include "platform/win/automation_error.h"

#include <exception>
#include <new>

#include "platform/win/wide.h"
#include "platform/win/windows_api.h"
#include "src/base/error.h"

namespace arv::win {

namespace {

// When Wide throws, each byte is widened to the character with the same code, so byte 0xE9 becomes
// U+00E9.
std::wstring Text(const char* message) {
  try {
    return Wide(message);
  } catch (const std::exception&) {
    // A message that is no valid UTF-8 still says something.
    std::wstring out;
    for (const char* c = message; *c != '\0'; ++c)
      out += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return out;
  }
}

}  // namespace

CallError CurrentError() {
  try {
    // Rethrowing the active exception lets each catch clause classify it; called outside a catch
    // block this would end in std::terminate.
    throw;
  } catch (const base::Error& error) {
    // Only numbers 1 to 0xFFFF fit the 16-bit code field of an HRESULT; zero, negative or larger
    // numbers fall back to E_FAIL.
    const HRESULT scode = error.Number() > 0 && error.Number() <= 0xFFFF
                              ? MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, error.Number())
                              : E_FAIL;
    return {scode, Text(error.what())};
  } catch (const std::bad_alloc&) {
    return {E_OUTOFMEMORY, L"Onvoldoende geheugen"};
  } catch (const std::exception& error) {
    return {E_FAIL, Text(error.what())};
  } catch (...) {
    return {E_UNEXPECTED, L"Onbekende fout"};
  }
}

void FillException(const CallError& error, EXCEPINFO* info, const wchar_t* source) {
  if (info == nullptr) return;
  *info = EXCEPINFO{};
  // The structure was cleared just before, so the fields not set here, such as the help file and
  // the deferred fill-in, stay empty.
  info->scode = error.scode;
  info->bstrSource = SysAllocString(source);
  info->bstrDescription = SysAllocString(error.description.c_str());
}

void SetErrorObject(const CallError& error, const IID& interface_id) {
  ICreateErrorInfo* create = nullptr;
  // Without an error-info object nothing is reported beyond the failure code the caller returns.
  if (FAILED(CreateErrorInfo(&create))) return;
  create->SetGUID(interface_id);
  create->SetSource(const_cast<wchar_t*>(kErrorSource));
  create->SetDescription(const_cast<wchar_t*>(error.description.c_str()));
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    // SetErrorInfo keeps a reference of its own, so both local references are released afterwards.
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
}

}  // namespace arv::win
