/*
 * Implements the host CAD interfaces over a running CAD program's automation objects.
 * DispatchCad::GetObject finds the program in the running object table and wraps it in
 * Application. From there, documents, layers, selection sets and entities each wrap a Dispatch and
 * turn every host call into late-bound Get, Put or Call requests by member name. Results are read
 * with the strict readers TextOf, BoolOf, IntOf and PointOf, and each property read asks the CAD
 * program again. BusyRetry installs a message filter for the calling apartment that retries calls
 * the program rejects as busy, and it restores the previous filter when it ends.
 */
#include "platform/win/dispatch_cad.h"

#include "platform/win/com_object.h"
#include "platform/win/dispatch.h"
#include "platform/win/wide.h"
#include "src/base/error.h"

namespace arv::win {

namespace {

Var Text(std::string_view text) {
  return Var(base::Variant(text));
}

// The readers accept only the exact kind. A number where text is expected, or a 16-bit 1 where a
// boolean is expected, raises TypeMismatchError instead of being converted.
std::string TextOf(const Var& value) {
  const base::Variant v = ToVariant(*value);
  if (const auto* s = std::get_if<std::string>(&v.Value())) return *s;
  throw base::TypeMismatchError("expected a text");
}

bool BoolOf(const Var& value) {
  const base::Variant v = ToVariant(*value);
  if (const auto* b = std::get_if<bool>(&v.Value())) return *b;
  throw base::TypeMismatchError("expected True or False");
}

// Only int32 and int16 results pass. A byte of 5 passes as 5, because ToVariant turns it into
// int32, but a VT_R8 of 7.0 stays a double and is a mismatch.
int IntOf(const Var& value) {
  const base::Variant v = ToVariant(*value);
  if (const auto* i = std::get_if<std::int32_t>(&v.Value())) return *i;
  if (const auto* s = std::get_if<std::int16_t>(&v.Value())) return *s;
  throw base::TypeMismatchError("expected a whole number");
}

// Accepts only a one-dimensional array of doubles with at least three elements, read from the
// start of its data; any extra elements are ignored.
host::Point3 PointOf(const Var& value) {
  const VARIANT& v = *value;
  if (V_VT(&v) != (VT_ARRAY | VT_R8) || SafeArrayGetDim(V_ARRAY(&v)) != 1) {
    throw base::TypeMismatchError("expected a point of three doubles");
  }
  // low and high start at 0 and -1, so a failed bound query counts as zero elements and is
  // rejected.
  LONG low = 0;
  LONG high = -1;
  SafeArrayGetLBound(V_ARRAY(&v), 1, &low);
  SafeArrayGetUBound(V_ARRAY(&v), 1, &high);
  if (high - low + 1 < 3) throw base::TypeMismatchError("expected a point of three doubles");
  double* data = nullptr;
  SafeArrayAccessData(V_ARRAY(&v), reinterpret_cast<void**>(&data));
  const host::Point3 point{data[0], data[1], data[2]};
  SafeArrayUnaccessData(V_ARRAY(&v));
  return point;
}

// Every member reads the CAD object live. Name and InsertionPoint exist only on block references,
// so they check the object name first, at the cost of one extra call, and raise
// ObjectDoesNotSupportError for any other entity.
class Entity : public host::CadEntity {
 public:
  explicit Entity(Dispatch object) : object_(std::move(object)) {}
  std::string Handle() const override { return TextOf(object_.Get(L"Handle")); }
  bool IsBlockReference() const override {
    return TextOf(object_.Get(L"ObjectName")) == "AcDbBlockReference";
  }
  std::string Name() const override {
    if (!IsBlockReference()) throw base::ObjectDoesNotSupportError("Name");
    return TextOf(object_.Get(L"Name"));
  }
  std::string Layer() const override { return TextOf(object_.Get(L"Layer")); }
  void SetLayer(const std::string& layer) override { object_.Put(L"Layer", Text(layer)); }
  int Color() const override { return IntOf(object_.Get(L"Color")); }
  void SetColor(int color) override {
    object_.Put(L"Color", Var(static_cast<std::int32_t>(color)));
  }
  void Highlight(bool on) override { object_.Call(L"Highlight", {Var(on)}); }
  void Update() override { object_.Call(L"Update"); }
  host::Point3 InsertionPoint() const override {
    if (!IsBlockReference()) throw base::ObjectDoesNotSupportError("InsertionPoint");
    return PointOf(object_.Get(L"InsertionPoint"));
  }

 private:
  Dispatch object_;
};

// The result must hold an object; otherwise the error names what.
std::shared_ptr<host::CadEntity> EntityOf(const Var& value, const char* what) {
  return std::make_shared<Entity>(Dispatch::From(*value, what));
}

// The getters must come back as booleans, and the setters send VT_BOOL.
class Layer : public host::CadLayer {
 public:
  explicit Layer(Dispatch object) : object_(std::move(object)) {}
  std::string Name() const override { return TextOf(object_.Get(L"Name")); }
  bool Lock() const override { return BoolOf(object_.Get(L"Lock")); }
  bool Freeze() const override { return BoolOf(object_.Get(L"Freeze")); }
  bool LayerOn() const override { return BoolOf(object_.Get(L"LayerOn")); }
  void SetLock(bool locked) override { object_.Put(L"Lock", Var(locked)); }
  void SetFreeze(bool frozen) override { object_.Put(L"Freeze", Var(frozen)); }
  void SetLayerOn(bool on) override { object_.Put(L"LayerOn", Var(on)); }

 private:
  Dispatch object_;
};

// Item passes either an int32 index or a text name, and leaves the lookup to the CAD program. Make
// wraps whatever object comes back in a Layer.
class Layers : public host::CadLayers {
 public:
  explicit Layers(Dispatch object) : object_(std::move(object)) {}
  int Count() const override { return IntOf(object_.Get(L"Count")); }
  std::shared_ptr<host::CadLayer> Item(int index) override {
    return Make(object_.Call(L"Item", {Var(static_cast<std::int32_t>(index))}), "Layers.Item");
  }
  std::shared_ptr<host::CadLayer> Item(std::string_view name) override {
    return Make(object_.Call(L"Item", {Text(name)}), "Layers.Item");
  }
  std::shared_ptr<host::CadLayer> Add(std::string_view name) override {
    return Make(object_.Call(L"Add", {Text(name)}), "Layers.Add");
  }

 private:
  static std::shared_ptr<host::CadLayer> Make(const Var& value, const char* what) {
    return std::make_shared<Layer>(Dispatch::From(*value, what));
  }
  Dispatch object_;
};

class SelectionSet : public host::CadSelectionSet {
 public:
  explicit SelectionSet(Dispatch object) : object_(std::move(object)) {}
  std::string Name() const override { return TextOf(object_.Get(L"Name")); }
  void Select(int mode, const host::Point3& corner1, const host::Point3& corner2,
              const std::vector<host::FilterPair>& filter) override {
    // The filter: a SAFEARRAY of 16-bit group codes and one of VARIANTs.
    const auto count = static_cast<ULONG>(filter.size());
    // Both arrays get one element per FilterPair, so an empty filter sends two zero-length arrays.
    SAFEARRAY* codes = SafeArrayCreateVector(VT_I2, 0, count);
    SAFEARRAY* values = SafeArrayCreateVector(VT_VARIANT, 0, count);
    // If either allocation fails, the other array is destroyed before throwing, since no Var owns
    // them yet.
    if (codes == nullptr || values == nullptr) {
      if (codes != nullptr) SafeArrayDestroy(codes);
      if (values != nullptr) SafeArrayDestroy(values);
      throw std::bad_alloc();
    }
    // From here on the Vars own the arrays, so a throw in the loop or in the call frees them. The
    // loop keeps writing through the raw pointers, which stay valid.
    Var code_array = Var::Array(VT_I2, codes);
    Var value_array = Var::Array(VT_VARIANT, values);
    for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
      SHORT code = filter[static_cast<std::size_t>(i)].code;
      // SafeArrayPutElement copies each element, and VARIANTs are copied with VariantCopy, so the
      // temporary value can free its BSTR at the end of every pass.
      SafeArrayPutElement(codes, &i, &code);
      Var value = Text(filter[static_cast<std::size_t>(i)].value);
      SafeArrayPutElement(values, &i, value.get());
    }
    // The two arrays reach the argument list through Var's copy constructor, which deep-copies
    // them. The order is mode, the two corners as three-double arrays, then codes and values.
    object_.Call(L"Select", {Var(static_cast<std::int32_t>(mode)), PointVar(corner1),
                             PointVar(corner2), code_array, value_array});
  }
  void Clear() override { object_.Call(L"Clear"); }
  void Delete() override { object_.Call(L"Delete"); }
  int Count() const override { return IntOf(object_.Get(L"Count")); }
  std::shared_ptr<host::CadEntity> Item(int index) override {
    return EntityOf(object_.Call(L"Item", {Var(static_cast<std::int32_t>(index))}),
                    "SelectionSet.Item");
  }

 private:
  Dispatch object_;
};

class SelectionSets : public host::CadSelectionSets {
 public:
  explicit SelectionSets(Dispatch object) : object_(std::move(object)) {}
  int Count() const override { return IntOf(object_.Get(L"Count")); }
  std::shared_ptr<host::CadSelectionSet> Item(int index) override {
    return Make(object_.Call(L"Item", {Var(static_cast<std::int32_t>(index))}),
                "SelectionSets.Item");
  }
  std::shared_ptr<host::CadSelectionSet> Add(std::string_view name) override {
    return Make(object_.Call(L"Add", {Text(name)}), "SelectionSets.Add");
  }

 private:
  static std::shared_ptr<host::CadSelectionSet> Make(const Var& value, const char* what) {
    return std::make_shared<SelectionSet>(Dispatch::From(*value, what));
  }
  Dispatch object_;
};

class Document : public host::CadDocument {
 public:
  // Layers and SelectionSets are fetched once, when the Document is built, so a missing collection
  // makes construction fail. Each ActiveDocument call builds a new Document.
  explicit Document(Dispatch object)
      : object_(std::move(object)),
        layers_(object_.GetObject(L"Layers")),
        sets_(object_.GetObject(L"SelectionSets")) {}

  base::Variant GetVariable(std::string_view name) override {
    return ToVariant(*object_.Call(L"GetVariable", {Text(name)}));
  }
  host::CadLayers& Layers() override { return layers_; }
  host::CadSelectionSets& SelectionSets() override { return sets_; }
  std::shared_ptr<host::CadEntity> HandleToObject(std::string_view handle) override {
    Var result;
    EXCEPINFO exception{};
    const HRESULT outcome =
        object_.TryInvoke(L"HandleToObject", DISPATCH_METHOD, {Text(handle)}, result, exception);
    // The CAD program raises its own error for a handle the drawing does
    // not hold; the caller decides what no object means. A failure of the
    // call itself is still an error.
    if (outcome == DISP_E_EXCEPTION) {
      // These strings are freed here because RaiseCallError, which otherwise frees them, is not
      // reached on this path.
      SysFreeString(exception.bstrSource);
      SysFreeString(exception.bstrDescription);
      SysFreeString(exception.bstrHelpFile);
      return nullptr;
    }
    if (FAILED(outcome)) RaiseCallError(L"HandleToObject", outcome, exception);
    return EntityOf(result, "HandleToObject");
  }
  std::shared_ptr<host::CadEntity> InsertBlock(const host::Point3& point, std::string_view block,
                                               double x_scale, double y_scale, double z_scale,
                                               double rotation) override {
    // Model space is fetched again for every insertion. The point goes as a three-double array and
    // the scales and rotation as doubles.
    const Dispatch space = object_.GetObject(L"ModelSpace");
    return EntityOf(space.Call(L"InsertBlock", {PointVar(point), Text(block), Var(x_scale),
                                                Var(y_scale), Var(z_scale), Var(rotation)}),
                    "InsertBlock");
  }
  void SendCommand(std::string_view command) override {
    object_.Call(L"SendCommand", {Text(command)});
  }
  void Prompt(std::string_view text) override {
    // The prompt goes through the document's Utility object, which is fetched on each call.
    object_.GetObject(L"Utility").Call(L"Prompt", {Text(text)});
  }
  void Activate() override { object_.Call(L"Activate"); }

 private:
  Dispatch object_;
  // The class keyword is needed here because the member functions Layers and SelectionSets hide
  // those type names inside this class.
  class Layers layers_;
  class SelectionSets sets_;
};

class Application : public host::CadApplication {
 public:
  explicit Application(Dispatch object) : object_(std::move(object)) {}
  std::shared_ptr<host::CadDocument> ActiveDocument() override {
    return std::make_shared<Document>(object_.GetObject(L"ActiveDocument"));
  }

 private:
  Dispatch object_;
};

// COM consults this filter when an outgoing call is rejected. Every incoming call is accepted as
// handled, and pending messages are left to COM's default handling.
class Filter final : public ComObject<IMessageFilter> {
 public:
  explicit Filter(DWORD patience_ms) : patience_ms_(patience_ms) {}
  DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
    return SERVERCALL_ISHANDLED;
  }
  DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD elapsed_ms, DWORD reject) override {
    // Returning 100 asks COM to retry after 100 ms, and returning (DWORD)-1 cancels the call with
    // the callee's rejection. Only SERVERCALL_RETRYLATER is retried, and only while the elapsed
    // time is under the patience. With 60000, a call still busy after 60000 ms stops.
    if (reject == SERVERCALL_RETRYLATER && elapsed_ms < patience_ms_) return 100;
    return static_cast<DWORD>(-1);
  }
  DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override {
    return PENDINGMSG_WAITDEFPROCESS;
  }

 private:
  DWORD patience_ms_;
};

}  // namespace

std::shared_ptr<host::CadApplication> DispatchCad::GetObject(std::string_view prog_id) {
  // The runtime's own words, as the user sees them on every platform.
  CLSID clsid{};
  const std::wstring name = Wide(prog_id);
  // An unregistered ProgID, a program missing from the running object table, and an object without
  // IDispatch all raise the same CannotCreateObjectError; nothing is ever launched.
  if (FAILED(CLSIDFromProgID(name.c_str(), &clsid))) {
    throw base::CannotCreateObjectError();
  }
  IUnknown* running = nullptr;
  if (FAILED(GetActiveObject(clsid, nullptr, &running)) || running == nullptr) {
    throw base::CannotCreateObjectError();
  }
  IDispatch* object = nullptr;
  const HRESULT result = running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
  // The IUnknown from the table is released either way. A successful QueryInterface left its own
  // reference in object, and Dispatch takes that reference over.
  running->Release();
  if (FAILED(result)) throw base::CannotCreateObjectError();
  return std::make_shared<Application>(Dispatch(object));
}

BusyRetry::BusyRetry(DWORD patience_ms) : filter_(new Filter(patience_ms)) {
  // The filter replaces the one for the calling thread's apartment. The earlier filter comes back
  // with a reference that is kept in previous_.
  CoRegisterMessageFilter(filter_, &previous_);
}

BusyRetry::~BusyRetry() {
  IMessageFilter* ours = nullptr;
  // Restoring the previous filter hands ours back with a reference, which is released. The
  // reference to the previous filter is released too, since the apartment now holds its own. Last,
  // the creation reference of filter_ is dropped.
  CoRegisterMessageFilter(previous_, &ours);
  if (ours != nullptr) ours->Release();
  if (previous_ != nullptr) previous_->Release();
  filter_->Release();
}

}  // namespace arv::win
