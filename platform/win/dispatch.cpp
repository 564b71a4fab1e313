/*
 * Converts values between base::Variant and automation VARIANTs and makes late-bound calls on
 * IDispatch objects. Var owns one VARIANT and clears it when destroyed; ToVariant reads a callee's
 * VARIANT back into a base::Variant. Dispatch looks up each member's DISPID once and keeps it in a
 * map that copies of the same Dispatch share. TryInvoke packs the arguments into DISPPARAMS in
 * reverse order. Invoke, and Get, Put, Call and GetObject on top of it, turn any failed HRESULT
 * into a base::Error through RaiseCallError, which also frees the strings the callee put into
 * EXCEPINFO.
 */
#include "platform/win/dispatch.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/win/wide.h"
#include "src/base/error.h"

namespace arv::win {

namespace {

// The length is passed explicitly, so embedded zeros survive the conversion. A failed allocation
// throws std::bad_alloc, so no VT_BSTR is ever left holding a null string.
BSTR Bstr(const std::string& text) {
  const std::wstring wide = Wide(text);
  BSTR out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (out == nullptr) throw std::bad_alloc();
  return out;
}

}  // namespace

// Each listed alternative of base::Variant maps to its own VARIANT type. Any other alternative
// keeps the VT_EMPTY that the delegated default constructor set.
Var::Var(const base::Variant& value) : Var() {
  const auto& v = value.Value();
  if (std::holds_alternative<base::NullValue>(v)) {
    V_VT(&value_) = VT_NULL;
  } else if (const auto* i16 = std::get_if<std::int16_t>(&v)) {
    V_VT(&value_) = VT_I2;
    V_I2(&value_) = *i16;
  } else if (const auto* i32 = std::get_if<std::int32_t>(&v)) {
    V_VT(&value_) = VT_I4;
    V_I4(&value_) = *i32;
  } else if (const auto* d = std::get_if<double>(&v)) {
    V_VT(&value_) = VT_R8;
    V_R8(&value_) = *d;
  } else if (const auto* s = std::get_if<std::string>(&v)) {
    // The string is allocated before the type is set. If Bstr throws, the variant is still
    // VT_EMPTY, and the destructor, which runs because the delegated constructor finished, has no
    // BSTR to free.
    V_BSTR(&value_) = Bstr(*s);
    V_VT(&value_) = VT_BSTR;
  } else if (const auto* date = std::get_if<base::DateTime>(&v)) {
    V_VT(&value_) = VT_DATE;
    // The value is stored as the double that base::DateToDouble produces; ToVariant turns it back
    // with base::DateFromDouble.
    V_DATE(&value_) = base::DateToDouble(*date);
  } else if (const auto* b = std::get_if<bool>(&v)) {
    V_VT(&value_) = VT_BOOL;
    // VARIANT_TRUE is all bits set (-1), not 1, and callees compare against that exact value.
    V_BOOL(&value_) = *b ? VARIANT_TRUE : VARIANT_FALSE;
  }
}

Var::Var(bool value) : Var() {
  V_VT(&value_) = VT_BOOL;
  V_BOOL(&value_) = value ? VARIANT_TRUE : VARIANT_FALSE;
}

Var::Var(double value) : Var() {
  V_VT(&value_) = VT_R8;
  V_R8(&value_) = value;
}

Var::Var(std::int32_t value) : Var() {
  V_VT(&value_) = VT_I4;
  V_I4(&value_) = value;
}

// VariantCopy deep-copies strings and arrays and adds a reference to objects, so each Var clears
// its own copy. The const_cast only meets VariantCopy's non-const source parameter.
Var::Var(const Var& other) : Var() {
  const HRESULT result = VariantCopy(&value_, const_cast<VARIANT*>(&other.value_));
  if (FAILED(result))
    throw base::Error("VariantCopy: " + SystemMessage(static_cast<unsigned long>(result)));
}

// The type combines VT_ARRAY with the element type, e.g. VT_ARRAY | VT_R8 for a point. From here
// on, clearing the Var destroys the array.
Var Var::Array(VARTYPE element_type, SAFEARRAY* array) {
  Var out;
  V_VT(out.get()) = static_cast<VARTYPE>(VT_ARRAY | element_type);
  V_ARRAY(out.get()) = array;
  return out;
}

// No AddRef happens here: the caller's reference passes to the Var, which releases it when
// cleared.
Var Var::Object(IDispatch* object) {
  Var out;
  V_VT(out.get()) = VT_DISPATCH;
  V_DISPATCH(out.get()) = object;
  return out;
}

Var PointVar(const host::Point3& point) {
  // Builds a one-dimensional array with lower bound 0 and three elements, x, y and z, which is the
  // shape PointOf checks for on the way back.
  SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, 3);
  if (array == nullptr) throw std::bad_alloc();
  double* data = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  data[0] = point.x;
  data[1] = point.y;
  data[2] = point.z;
  SafeArrayUnaccessData(array);
  return Var::Array(VT_R8, array);
}

base::Variant ToVariant(const VARIANT& in) {
  const VARIANT* value = &in;
  // A by-reference VARIANT is followed once, to the VARIANT it points at, before its type is read.
  if (V_VT(value) == (VT_VARIANT | VT_BYREF)) value = V_VARIANTREF(value);
  switch (V_VT(value)) {
    case VT_EMPTY:
      return {};
    case VT_NULL:
      return base::Variant::Null();
    case VT_I2:
      return base::Variant(static_cast<std::int16_t>(V_I2(value)));
    case VT_I4:
      return base::Variant(static_cast<std::int32_t>(V_I4(value)));
    case VT_R8:
      return base::Variant(V_R8(value));
    case VT_BSTR:
      return base::Variant(Narrow(std::wstring_view(V_BSTR(value), SysStringLen(V_BSTR(value)))));
    case VT_DATE:
      return base::Variant(base::DateFromDouble(V_DATE(value)));
    case VT_BOOL:
      return base::Variant(V_BOOL(value) != VARIANT_FALSE);
    default:
      break;
  }
  // The other numeric kinds (bytes, unsigned, single, currency, decimal)
  // as a long where it fits, else as a double.
  VARIANT number;
  VariantInit(&number);
  // The value is converted to a double first, and a whole number within the 32-bit range comes
  // back as int32. For example, a VT_UI1 of 200 gives int32 200, while a VT_R4 of 2.5 gives double
  // 2.5. The temporary VT_R8 owns nothing, so it needs no VariantClear.
  if (SUCCEEDED(VariantChangeType(&number, const_cast<VARIANT*>(value), 0, VT_R8))) {
    const double d = V_R8(&number);
    if (std::floor(d) == d && d >= std::numeric_limits<std::int32_t>::min() &&
        d <= std::numeric_limits<std::int32_t>::max()) {
      return base::Variant(static_cast<std::int32_t>(d));
    }
    return base::Variant(d);
  }
  // Any type that VariantChangeType cannot turn into a double ends as a type mismatch that names
  // its VARTYPE number.
  throw base::TypeMismatchError("automation value of type " + std::to_string(V_VT(value)));
}

// The deleter releases the one reference taken over. The DISPID cache is held in its own shared
// map, so copies of this Dispatch share both the object and the names already looked up.
Dispatch::Dispatch(IDispatch* object)
    : object_(object, Release{}), ids_(std::make_shared<std::map<std::wstring, DISPID>>()) {}

// VT_DISPATCH and VT_UNKNOWN are accepted alike and asked for IDispatch, so the new Dispatch holds
// its own reference while the VARIANT keeps its own. A null object, any other type, or an object
// without IDispatch raises the object-does-not-support error, with what naming the call.
Dispatch Dispatch::From(const VARIANT& value, const char* what) {
  if ((V_VT(&value) == VT_DISPATCH || V_VT(&value) == VT_UNKNOWN) && V_UNKNOWN(&value) != nullptr) {
    IDispatch* object = nullptr;
    if (SUCCEEDED(
            V_UNKNOWN(&value)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object)))) {
      return Dispatch(object);
    }
  }
  throw base::Error(std::string(what) + " gaf geen object terug", base::kObjectDoesNotSupport);
}

// A default-constructed Dispatch has no object, so it raises error number 91 with that text before
// any lookup.
DISPID Dispatch::Id(const wchar_t* name) const {
  if (!object_) throw base::Error("Object variable not set", 91);
  const auto known = ids_->find(name);
  if (known != ids_->end()) return known->second;
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  // Only names not yet cached reach GetIDsOfNames. A failed lookup is not cached, so a later call
  // asks again.
  const HRESULT result = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(result)) {
    throw base::ObjectDoesNotSupportError(Narrow(name));
  }
  ids_->emplace(name, id);
  return id;
}

HRESULT Dispatch::TryInvoke(const wchar_t* name, WORD flags, std::initializer_list<Var> args,
                            Var& result, EXCEPINFO& exception) const {
  const DISPID id = Id(name);
  // Invoke takes the arguments last to first.
  std::vector<VARIANT> reversed;
  reversed.reserve(args.size());
  // The VARIANT structs are copied shallowly, last argument first: for {a, b, c}, reversed holds
  // c, b, a. The Vars in args still own the contents during the call.
  for (auto it = args.end(); it != args.begin();) reversed.push_back(**--it);
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  // A property put marks its single argument with the named DISPID_PROPERTYPUT, as Invoke
  // requires, and passes no result pointer.
  if (flags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  // The structure is cleared so the caller can free its strings even when Invoke fills none.
  exception = EXCEPINFO{};
  UINT arg_error = 0;
  return object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                         (flags & DISPATCH_PROPERTYPUT) ? nullptr : result.get(), &exception,
                         &arg_error);
}

void RaiseCallError(const wchar_t* member, HRESULT result, EXCEPINFO& exception) {
  std::string text;
  int number = 0;
  // Only DISP_E_EXCEPTION carries EXCEPINFO. The deferred fill-in runs first; then scode, or wCode
  // when scode is zero, gives the code. A FACILITY_CONTROL code supplies the error number, e.g.
  // 0x800A0009 gives 9, and any other code leaves 0. The callee's description wins over the system
  // message, and the three strings are freed here because the thrown error keeps only copies.
  if (result == DISP_E_EXCEPTION) {
    if (exception.pfnDeferredFillIn != nullptr) exception.pfnDeferredFillIn(&exception);
    const HRESULT code = exception.scode != 0 ? exception.scode : exception.wCode;
    if (exception.bstrDescription != nullptr) {
      text = Narrow(
          std::wstring_view(exception.bstrDescription, SysStringLen(exception.bstrDescription)));
    }
    if (HRESULT_FACILITY(code) == FACILITY_CONTROL) number = HRESULT_CODE(code);
    if (text.empty()) text = SystemMessage(static_cast<unsigned long>(code));
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
  } else {
    text = SystemMessage(static_cast<unsigned long>(result));
  }
  // The member name is appended in parentheses, e.g. "text (Layer)".
  throw base::Error(text + " (" + Narrow(member) + ")", number);
}

Var Dispatch::Invoke(const wchar_t* name, WORD flags, std::initializer_list<Var> args) const {
  Var result;
  EXCEPINFO exception{};
  const HRESULT outcome = TryInvoke(name, flags, args, result, exception);
  if (FAILED(outcome)) RaiseCallError(name, outcome, exception);
  return result;
}

Var Dispatch::Get(const wchar_t* name, std::initializer_list<Var> args) const {
  // The flags ask for a property get and a method together, so a member that is reachable either
  // way answers.
  return Invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args);
}

void Dispatch::Put(const wchar_t* name, Var value) const {
  Invoke(name, DISPATCH_PROPERTYPUT, {std::move(value)});
}

Var Dispatch::Call(const wchar_t* name, std::initializer_list<Var> args) const {
  return Invoke(name, DISPATCH_METHOD, args);
}

// The member must yield an object; otherwise From raises an error that uses this member's name as
// what.
Dispatch Dispatch::GetObject(const wchar_t* name) const {
  const Var value = Get(name);
  return From(*value, Narrow(name).c_str());
}

}  // namespace arv::win
