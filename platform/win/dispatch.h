// Late-bound automation calls on an IDispatch object: members by name, their
// dispatch ids asked once per object and kept, arguments and results as
// VARIANTs, and the callee's errors raised as base::Error with the callee's
// number and text.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "platform/win/windows_api.h"
#include "src/base/variant.h"
#include "src/host/cad.h"

namespace arv::win {

// An owned VARIANT.
class Var {
 public:
  Var() { VariantInit(&value_); }
  explicit Var(const base::Variant& value);
  explicit Var(bool value);
  explicit Var(double value);
  explicit Var(std::int32_t value);
  ~Var() { VariantClear(&value_); }
  Var(const Var& other);
  Var& operator=(const Var&) = delete;
  Var(Var&& other) noexcept : value_(other.value_) { VariantInit(&other.value_); }

  VARIANT* get() { return &value_; }
  const VARIANT& operator*() const { return value_; }

  // Takes a SAFEARRAY (the variant owns it from then on).
  static Var Array(VARTYPE element_type, SAFEARRAY* array);
  // Takes over one reference of the object.
  static Var Object(IDispatch* object);

 private:
  VARIANT value_;
};

base::Variant ToVariant(const VARIANT& value);

// A point as the CAD program takes and gives one: a SAFEARRAY of three
// doubles inside a VARIANT.
Var PointVar(const host::Point3& point);

class Dispatch {
 public:
  Dispatch() = default;
  // Takes over one reference.
  explicit Dispatch(IDispatch* object);
  // The object in a result; raises an error when it holds none.
  static Dispatch From(const VARIANT& value, const char* what);

  bool valid() const { return object_ != nullptr; }
  IDispatch* get() const { return object_.get(); }

  Var Get(const wchar_t* name, std::initializer_list<Var> args = {}) const;
  void Put(const wchar_t* name, Var value) const;
  Var Call(const wchar_t* name, std::initializer_list<Var> args = {}) const;
  Dispatch GetObject(const wchar_t* name) const;

  // The raw result of an Invoke, for callers that treat some failures as
  // an answer (an unknown handle).
  HRESULT TryInvoke(const wchar_t* name, WORD flags, std::initializer_list<Var> args, Var& result,
                    EXCEPINFO& exception) const;

 private:
  struct Release {
    void operator()(IDispatch* object) const { object->Release(); }
  };
  DISPID Id(const wchar_t* name) const;
  Var Invoke(const wchar_t* name, WORD flags, std::initializer_list<Var> args) const;

  std::shared_ptr<IDispatch> object_;
  std::shared_ptr<std::map<std::wstring, DISPID>> ids_;
};

// The error a failed Invoke stands for.
[[noreturn]] void RaiseCallError(const wchar_t* member, HRESULT result, EXCEPINFO& exception);

}  // namespace arv::win
