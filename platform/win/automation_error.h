// How an error that ends an automation call reaches the client: a failure
// code in the runtime's style (facility "control", the error's number; a
// plain failure where the error has no number) and its text.
#pragma once

#include <string>

#include "platform/win/windows_api.h"

namespace arv::win {

inline constexpr wchar_t kErrorSource[] = L"AcadArvelon";

struct CallError {
  HRESULT scode = E_FAIL;
  std::wstring description;
};

// The error being handled; call it inside a catch block only.
CallError CurrentError();

// For a late-bound call: the exception the caller of Invoke receives with
// DISP_E_EXCEPTION.
void FillException(const CallError& error, EXCEPINFO* info, const wchar_t* source = kErrorSource);

// For an early-bound call: the error object the caller reads with
// GetErrorInfo after the failure code.
void SetErrorObject(const CallError& error, const IID& interface_id);

}  // namespace arv::win
