// The reference counting and interface lookup every COM object of the
// project shares. An object starts with one reference, its creator's, and
// deletes itself at the last Release. It answers IUnknown and its own
// interface; one that answers more (IDispatch, a second base) says so in
// Find.
#pragma once

#include "platform/win/windows_api.h"

namespace arv::win {

template <typename Interface>
class ComObject : public Interface {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = Find(riid);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;
  virtual void* Find(REFIID riid) {
    if (riid == IID_IUnknown || riid == __uuidof(Interface)) return static_cast<Interface*>(this);
    return nullptr;
  }

 private:
  ULONG references_ = 1;
};

}  // namespace arv::win
