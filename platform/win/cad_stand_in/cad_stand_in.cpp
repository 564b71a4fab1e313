/*
 * Serves an automation object model for the CAD program over IDispatch, backed by the host::Cad
 * interfaces, and publishes it in the running object table under the CAD program's ProgID. Each
 * object is an Object holding a table of named members whose lambdas capture the host object they
 * read or change. GetIDsOfNames turns a name into its table position plus one, and Invoke puts the
 * arguments in call order and calls the member's getter or setter. The argument helpers throw
 * BadArgument or BadCount, which Invoke turns into dispatch failure codes; any other exception
 * becomes a filled EXCEPINFO.
 */
#include "platform/win/cad_stand_in/cad_stand_in.h"

#include <functional>
#include <string>
#include <vector>

#include "platform/win/automation_error.h"
#include "platform/win/com_object.h"
#include "platform/win/dispatch.h"
#include "platform/win/wide.h"
#include "src/base/error.h"

namespace arv::win {

namespace {

// The class id written under the ProgID's CLSID key and used for the running object table entry.
constexpr CLSID kStandInClsid = {
    0x6c0f3c7e, 0x2b8d, 0x4f4a, {0x9d, 0x51, 0x0e, 0x7a, 0x44, 0x18, 0xc2, 0x93}};
// Prefix under HKEY_LOCAL_MACHINE where the ProgID keys are written and later deleted.
constexpr wchar_t kClasses[] = L"Software\\Classes\\";

// A member called with arguments it does not take.
struct BadArgument {
  // Position of the offending argument in call order, the first argument being 0; Invoke converts
  // it to the reversed position that rgvarg uses.
  UINT index;
};
// Raised when a member reads an argument the caller did not pass; Invoke answers
// DISP_E_BADPARAMCOUNT.
struct BadCount {};

using Args = std::vector<const VARIANT*>;

const VARIANT& Arg(const Args& args, std::size_t index) {
  // Missing arguments are noticed only when a member reads them, so arguments beyond those a
  // member reads are ignored.
  if (index >= args.size()) throw BadCount{};
  return *args[index];
}

std::string TextArg(const Args& args, std::size_t index) {
  const VARIANT& v = Arg(args, index);
  if (V_VT(&v) != VT_BSTR) throw BadArgument{static_cast<UINT>(index)};
  // The BSTR's stored length is used rather than its first null, so embedded null characters are
  // kept.
  return Narrow(std::wstring_view(V_BSTR(&v), SysStringLen(V_BSTR(&v))));
}

bool BoolArg(const Args& args, std::size_t index) {
  const VARIANT& v = Arg(args, index);
  if (V_VT(&v) != VT_BOOL) throw BadArgument{static_cast<UINT>(index)};
  // Only VT_BOOL is accepted; any value other than VARIANT_FALSE reads as true.
  return V_BOOL(&v) != VARIANT_FALSE;
}

int IntArg(const Args& args, std::size_t index) {
  const VARIANT& v = Arg(args, index);
  // Only 16- and 32-bit integers are accepted; a real number is refused rather than rounded.
  if (V_VT(&v) == VT_I2) return V_I2(&v);
  if (V_VT(&v) == VT_I4) return V_I4(&v);
  throw BadArgument{static_cast<UINT>(index)};
}

double RealArg(const Args& args, std::size_t index) {
  const VARIANT& v = Arg(args, index);
  // Any of the four numeric types widens to double; text and every other type are refused.
  if (V_VT(&v) == VT_R8) return V_R8(&v);
  if (V_VT(&v) == VT_R4) return V_R4(&v);
  if (V_VT(&v) == VT_I2) return V_I2(&v);
  if (V_VT(&v) == VT_I4) return V_I4(&v);
  throw BadArgument{static_cast<UINT>(index)};
}

// A one-dimensional SAFEARRAY of exactly `type`, and its length.
SAFEARRAY* ArrayArg(const Args& args, std::size_t index, VARTYPE type, LONG& length) {
  const VARIANT& v = Arg(args, index);
  if (V_VT(&v) != (VT_ARRAY | type) || SafeArrayGetDim(V_ARRAY(&v)) != 1) {
    throw BadArgument{static_cast<UINT>(index)};
  }
  // If a bound query fails these defaults leave length 0; bounds 1 to 3, for example, give 3 - 1 +
  // 1 = 3.
  LONG low = 0;
  LONG high = -1;
  SafeArrayGetLBound(V_ARRAY(&v), 1, &low);
  SafeArrayGetUBound(V_ARRAY(&v), 1, &high);
  length = high - low + 1;
  return V_ARRAY(&v);
}

host::Point3 PointArg(const Args& args, std::size_t index) {
  LONG length = 0;
  SAFEARRAY* array = ArrayArg(args, index, VT_R8, length);
  // A point must be exactly three doubles, read directly from the locked array data.
  if (length != 3) throw BadArgument{static_cast<UINT>(index)};
  double* data = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  const host::Point3 point{data[0], data[1], data[2]};
  SafeArrayUnaccessData(array);
  return point;
}

Var TextResult(std::string_view text) {
  return Var(base::Variant(text));
}

// One automation object: its members by name, each a getter, a setter
// and/or a method.
class Object final : public ComObject<IDispatch> {
 public:
  // Either function may be empty; Invoke then answers DISP_E_MEMBERNOTFOUND for that kind of call.
  struct Member {
    const wchar_t* name;
    std::function<Var(const Args&)> get;      // property get or method
    std::function<void(const VARIANT&)> put;  // property put
  };

  explicit Object(std::vector<Member> members) : members_(std::move(members)) {}

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // No type information is offered, so clients can only bind late, by name through
    // GetIDsOfNames.
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override {
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    HRESULT result = S_OK;
    for (UINT n = 0; n < count; ++n) {
      ids[n] = DISPID_UNKNOWN;
      // Only the member's own name is known, not its parameters'.
      if (n > 0) {
        result = DISP_E_UNKNOWNNAME;
        continue;
      }
      // Names compare case-insensitively; if two members shared a name, the later one's id would
      // be kept.
      for (std::size_t i = 0; i < members_.size(); ++i) {
        // Ids are table positions plus one, so DISPID_VALUE (0) is never handed out.
        if (_wcsicmp(members_[i].name, names[n]) == 0) ids[n] = static_cast<DISPID>(i + 1);
      }
      if (ids[n] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception,
                                   UINT* arg_error) override {
    // Ids outside 1 to the member count, such as DISPID_VALUE or negative ids, name no member.
    if (id < 1 || static_cast<std::size_t>(id) > members_.size()) return DISP_E_MEMBERNOTFOUND;
    const Member& member = members_[static_cast<std::size_t>(id - 1)];
    Args args;
    // rgvarg holds the arguments last first; walking it backwards puts them in call order, and a
    // by-reference variant is followed to the value it points to.
    for (UINT i = params->cArgs; i > 0; --i) {
      const VARIANT* arg = &params->rgvarg[i - 1];
      if (V_VT(arg) == (VT_VARIANT | VT_BYREF)) arg = V_VARIANTREF(arg);
      args.push_back(arg);
    }
    try {
      // Put and putref are handled alike; a put must carry exactly one argument, passed as its one
      // named argument.
      if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (!member.put) return DISP_E_MEMBERNOTFOUND;
        if (args.size() != 1 || params->cNamedArgs != 1) return DISP_E_BADPARAMCOUNT;
        member.put(*args[0]);
        return S_OK;
      }
      // Property gets and method calls share the getter, so any call that is not a put reaches it.
      if (!member.get) return DISP_E_MEMBERNOTFOUND;
      if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
      Var value = member.get(args);
      // The value's content is copied bitwise into result and value is then reset, so only result
      // holds it; when the caller wants no result, value keeps it.
      if (result != nullptr) {
        VariantInit(result);
        *result = *value;
        VariantInit(value.get());
      }
      return S_OK;
    } catch (const BadArgument& bad) {
      // bad.index counts in call order while rgvarg counts from the last argument: with three
      // arguments, index 0 is rgvarg position 2.
      if (arg_error != nullptr) *arg_error = params->cArgs - 1 - bad.index;
      return DISP_E_TYPEMISMATCH;
    } catch (const BadCount&) {
      return DISP_E_BADPARAMCOUNT;
    } catch (...) {
      // Any other failure, such as a base::Error from a host call, is reported as an exception
      // with the CAD program's name as its source.
      FillException(CurrentError(), exception, L"AutoCAD");
      return DISP_E_EXCEPTION;
    }
  }

 private:
  std::vector<Member> members_;
};

// A method that gives nothing back.
std::function<Var(const Args&)> Does(std::function<void(const Args&)> action) {
  // Wraps an action as a getter that returns an empty Var, so members without a result fit the
  // Member table.
  return [action](const Args& args) {
    action(args);
    return Var();
  };
}

Var Wrap(std::vector<Object::Member> members) {
  return Var::Object(new Object(std::move(members)));
}

// Setters take exactly their property's type, as the CAD program does.
std::function<void(const VARIANT&)> BoolSetter(std::function<void(bool)> set) {
  return [set](const VARIANT& v) {
    // Only VT_BOOL is accepted; index 0 on a mismatch names the single put value.
    if (V_VT(&v) != VT_BOOL) throw BadArgument{0};
    set(V_BOOL(&v) != VARIANT_FALSE);
  };
}

// Every member captures the shared host entity, so it stays alive as long as a client keeps this
// object.
Var ServeEntity(std::shared_ptr<host::CadEntity> entity) {
  return Wrap({
      {L"Handle", [entity](const Args&) { return TextResult(entity->Handle()); }, nullptr},
      {L"ObjectName",
       [entity](const Args&) {
         // Block references report the block-reference class name, every other entity the generic
         // entity class name.
         return TextResult(entity->IsBlockReference() ? "AcDbBlockReference" : "AcDbEntity");
       },
       nullptr},
      {L"Name", [entity](const Args&) { return TextResult(entity->Name()); }, nullptr},
      {L"Layer", [entity](const Args&) { return TextResult(entity->Layer()); },
       [entity](const VARIANT& v) {
         if (V_VT(&v) != VT_BSTR) throw BadArgument{0};
         entity->SetLayer(Narrow(std::wstring_view(V_BSTR(&v), SysStringLen(V_BSTR(&v)))));
       }},
      {L"Color", [entity](const Args&) { return Var(static_cast<std::int32_t>(entity->Color())); },
       [entity](const VARIANT& v) {
         // Both integer widths reach SetColor; any other type is a type mismatch.
         if (V_VT(&v) == VT_I2) return entity->SetColor(V_I2(&v));
         if (V_VT(&v) == VT_I4) return entity->SetColor(V_I4(&v));
         throw BadArgument{0};
       }},
      {L"Highlight", Does([entity](const Args& args) { entity->Highlight(BoolArg(args, 0)); }),
       nullptr},
      {L"Update", Does([entity](const Args&) { entity->Update(); }), nullptr},
      {L"InsertionPoint", [entity](const Args&) { return PointVar(entity->InsertionPoint()); },
       nullptr},
  });
}

// Lock, Freeze and LayerOn can be read and set as booleans; Name can only be read.
Var ServeLayer(std::shared_ptr<host::CadLayer> layer) {
  return Wrap({
      {L"Name", [layer](const Args&) { return TextResult(layer->Name()); }, nullptr},
      {L"Lock", [layer](const Args&) { return Var(layer->Lock()); },
       BoolSetter([layer](bool on) { layer->SetLock(on); })},
      {L"Freeze", [layer](const Args&) { return Var(layer->Freeze()); },
       BoolSetter([layer](bool on) { layer->SetFreeze(on); })},
      {L"LayerOn", [layer](const Args&) { return Var(layer->LayerOn()); },
       BoolSetter([layer](bool on) { layer->SetLayerOn(on); })},
  });
}

// Collections are indexed by a number from 0 or by a name.
Var ServeLayers(host::CadLayers& layers, std::shared_ptr<void> keep) {
  // The collection is a reference into its document; every member captures `keep`, the document
  // itself, so that document outlives the returned object.
  return Wrap({
      {L"Count",
       [&layers, keep](const Args&) { return Var(static_cast<std::int32_t>(layers.Count())); },
       nullptr},
      {L"Item",
       [&layers, keep](const Args& args) {
         // A text index looks a layer up by name; anything else must be an integer position.
         if (V_VT(&Arg(args, 0)) == VT_BSTR) return ServeLayer(layers.Item(TextArg(args, 0)));
         return ServeLayer(layers.Item(IntArg(args, 0)));
       },
       nullptr},
      {L"Add",
       [&layers, keep](const Args& args) { return ServeLayer(layers.Add(TextArg(args, 0))); },
       nullptr},
  });
}

Var ServeSelectionSet(std::shared_ptr<host::CadSelectionSet> set) {
  return Wrap({
      {L"Name", [set](const Args&) { return TextResult(set->Name()); }, nullptr},
      {L"Select",
       [set](const Args& args) {
         // Arguments in order: mode, two corner points, the filter's group codes as 16-bit
         // integers and its values as variants holding text, both arrays equally long.
         const int mode = IntArg(args, 0);
         const host::Point3 first = PointArg(args, 1);
         const host::Point3 second = PointArg(args, 2);
         LONG codes_length = 0;
         LONG values_length = 0;
         SAFEARRAY* codes = ArrayArg(args, 3, VT_I2, codes_length);
         SAFEARRAY* values = ArrayArg(args, 4, VT_VARIANT, values_length);
         if (codes_length != values_length) throw BadArgument{4};
         std::vector<host::FilterPair> filter;
         for (LONG i = 0; i < codes_length; ++i) {
           SHORT code = 0;
           // SafeArrayGetElement copies each element, so the copied variant is cleared after use
           // and also before throwing on a value that is not text.
           SafeArrayGetElement(codes, &i, &code);
           VARIANT value;
           VariantInit(&value);
           SafeArrayGetElement(values, &i, &value);
           if (V_VT(&value) != VT_BSTR) {
             VariantClear(&value);
             throw BadArgument{4};
           }
           filter.push_back(
               {code, Narrow(std::wstring_view(V_BSTR(&value), SysStringLen(V_BSTR(&value))))});
           VariantClear(&value);
         }
         set->Select(mode, first, second, filter);
         return Var();
       },
       nullptr},
      {L"Clear", Does([set](const Args&) { set->Clear(); }), nullptr},
      {L"Delete", Does([set](const Args&) { set->Delete(); }), nullptr},
      {L"Count", [set](const Args&) { return Var(static_cast<std::int32_t>(set->Count())); },
       nullptr},
      {L"Item", [set](const Args& args) { return ServeEntity(set->Item(IntArg(args, 0))); },
       nullptr},
  });
}

// As with the layers, the collection is a reference kept valid by capturing the document as
// `keep`.
Var ServeSelectionSets(host::CadSelectionSets& sets, std::shared_ptr<void> keep) {
  return Wrap({
      {L"Count",
       [&sets, keep](const Args&) { return Var(static_cast<std::int32_t>(sets.Count())); },
       nullptr},
      {L"Item",
       [&sets, keep](const Args& args) { return ServeSelectionSet(sets.Item(IntArg(args, 0))); },
       nullptr},
      {L"Add",
       [&sets, keep](const Args& args) { return ServeSelectionSet(sets.Add(TextArg(args, 0))); },
       nullptr},
  });
}

Var ServeDocument(std::shared_ptr<host::CadDocument> document) {
  return Wrap({
      {L"GetVariable",
       [document](const Args& args) { return Var(document->GetVariable(TextArg(args, 0))); },
       nullptr},
      {L"Layers", [document](const Args&) { return ServeLayers(document->Layers(), document); },
       nullptr},
      {L"SelectionSets",
       [document](const Args&) { return ServeSelectionSets(document->SelectionSets(), document); },
       nullptr},
      {L"HandleToObject",
       [document](const Args& args) {
         const std::string handle = TextArg(args, 0);
         // A null pointer means no entity holds the handle.
         auto entity = document->HandleToObject(handle);
         // The CAD program's own answer to a handle it does not hold.
         if (!entity) throw base::Error("Invalid handle: " + handle);
         return ServeEntity(std::move(entity));
       },
       nullptr},
      {L"ModelSpace",
       [document](const Args&) {
         // ModelSpace and Utility build a fresh one-member object on each get; its member captures
         // the document, not the object that made it.
         return Wrap({{L"InsertBlock",
                       [document](const Args& args) {
                         // Arguments: insertion point, block name, then four reals passed on in
                         // order; integers are accepted where reals are expected.
                         return ServeEntity(document->InsertBlock(
                             PointArg(args, 0), TextArg(args, 1), RealArg(args, 2),
                             RealArg(args, 3), RealArg(args, 4), RealArg(args, 5)));
                       },
                       nullptr}});
       },
       nullptr},
      {L"SendCommand",
       Does([document](const Args& args) { document->SendCommand(TextArg(args, 0)); }), nullptr},
      {L"Utility",
       [document](const Args&) {
         return Wrap({{L"Prompt",
                       Does([document](const Args& args) { document->Prompt(TextArg(args, 0)); }),
                       nullptr}});
       },
       nullptr},
      {L"Activate", Does([document](const Args&) { document->Activate(); }), nullptr},
  });
}

// Writes `value` as the default, unnamed value of a key under Software\Classes, creating the key
// when needed.
void SetClassesValue(const std::wstring& key, const std::wstring& value) {
  const std::wstring path = kClasses + key;
  HKEY opened = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &opened, nullptr) != ERROR_SUCCESS) {
    throw base::Error("Cannot register " + Narrow(path));
  }
  // The byte count includes the terminating null character.
  RegSetValueExW(opened, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(opened);
}

}  // namespace

IDispatch* ServeCadApplication(std::shared_ptr<host::CadApplication> application) {
  Var object =
      Wrap({{L"ActiveDocument",
             [application](const Args&) { return ServeDocument(application->ActiveDocument()); },
             nullptr}});
  // A reference of its own is taken for the caller, who must release it; RunningCad does so in its
  // destructor.
  IDispatch* out = V_DISPATCH(object.get());
  out->AddRef();
  return out;
}

RunningCad::RunningCad(std::shared_ptr<host::CadApplication> application)
    : object_(ServeCadApplication(std::move(application))) {
  // A GUID in braces takes 38 characters plus the terminator, which fits in 40.
  wchar_t clsid[40] = {};
  StringFromGUID2(kStandInClsid, clsid, 40);
  // The ProgID key and its CLSID subkey let clients find the object by ProgID as well as by class
  // id.
  SetClassesValue(kCadProgId, L"AutoCAD Application (stand-in)");
  SetClassesValue(std::wstring(kCadProgId) + L"\\CLSID", clsid);
  // A strong registration keeps a reference in the running object table until it is revoked.
  const HRESULT result =
      RegisterActiveObject(object_, kStandInClsid, ACTIVEOBJECT_STRONG, &cookie_);
  if (FAILED(result)) {
    // The destructor does not run when the constructor throws, so the reference from
    // ServeCadApplication is released here.
    object_->Release();
    throw base::Error("Cannot enter the running object table: " +
                      SystemMessage(static_cast<unsigned long>(result)));
  }
}

RunningCad::~RunningCad() {
  // Revoking first drops the table's reference before this object's own one is released.
  RevokeActiveObject(cookie_, nullptr);
  object_->Release();
  const std::wstring path = std::wstring(kClasses) + kCadProgId;
  // Together these two calls remove the ProgID key with its CLSID subkey.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
}

}  // namespace arv::win
