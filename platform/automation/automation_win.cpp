// The automation service on Windows: COM itself. Objects are created from
// their programmatic identifier and driven through IDispatch by name, with
// the user's default locale, as late-bound callers do; "VBScript.RegExp" is
// the script engine's own regular expression class.
//
// An ObjectRef holds one counted reference to the object's IDispatch
// interface; AutomationObject is never defined here, the holder's pointer
// is that interface.
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "platform/automation/automation.h"

namespace velk::platform {
namespace {

// Initialisations this thread made and has not undone yet.
thread_local int initializeCount = 0;

IDispatch* AsDispatch(AutomationObject* object) {
  return reinterpret_cast<IDispatch*>(object);
}

AutomationObject* AsObject(IDispatch* dispatch) {
  return reinterpret_cast<AutomationObject*>(dispatch);
}

const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// Owns one VARIANT and clears it on every path.
class ScopedVariant {
 public:
  ScopedVariant() { VariantInit(&value_); }
  ~ScopedVariant() { VariantClear(&value_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  VARIANT* get() { return &value_; }

 private:
  VARIANT value_;
};

// Writes `value` into the cleared `out`. False for a text that cannot be
// allocated.
bool ToVariant(const Variant& value, VARIANT* out) {
  switch (value.kind) {
    case Variant::Kind::kEmpty:
      V_VT(out) = VT_EMPTY;
      return true;
    case Variant::Kind::kBoolean:
      V_VT(out) = VT_BOOL;
      V_BOOL(out) = value.boolean ? VARIANT_TRUE : VARIANT_FALSE;
      return true;
    case Variant::Kind::kDouble:
      V_VT(out) = VT_R8;
      V_R8(out) = value.number;
      return true;
    case Variant::Kind::kInteger:
      V_VT(out) = VT_I4;
      V_I4(out) = value.integer;
      return true;
    case Variant::Kind::kText: {
      BSTR text =
          SysAllocStringLen(reinterpret_cast<const OLECHAR*>(value.text.data()),
                            static_cast<UINT>(value.text.size()));
      if (text == nullptr) return false;
      V_VT(out) = VT_BSTR;
      V_BSTR(out) = text;
      return true;
    }
    case Variant::Kind::kObject: {
      IDispatch* dispatch = AsDispatch(value.object.get());
      V_VT(out) = VT_DISPATCH;
      V_DISPATCH(out) = dispatch;
      if (dispatch != nullptr) dispatch->AddRef();
      return true;
    }
  }
  return false;
}

// The service's form of `in`. Numbers of other widths become integers or
// doubles, objects their IDispatch; anything else that converts to text
// becomes text. False for what has no form here.
bool FromVariant(VARIANT* in, Variant& out) {
  switch (V_VT(in)) {
    case VT_EMPTY:
    case VT_NULL:
      out = Variant();
      return true;
    case VT_BOOL:
      out = Variant::Boolean(V_BOOL(in) != VARIANT_FALSE);
      return true;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_UI2: {
      ScopedVariant converted;
      if (FAILED(VariantChangeType(converted.get(), in, 0, VT_I4))) {
        return false;
      }
      out = Variant::Integer(V_I4(converted.get()));
      return true;
    }
    case VT_BSTR: {
      const auto* units = reinterpret_cast<const char16_t*>(V_BSTR(in));
      out = Variant::FromText(
          units == nullptr ? std::u16string()
                           : std::u16string(units, SysStringLen(V_BSTR(in))));
      return true;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      IUnknown* unknown = V_UNKNOWN(in);
      IDispatch* dispatch = nullptr;
      if (unknown == nullptr ||
          FAILED(unknown->QueryInterface(
              IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
        return false;
      }
      out = Variant::FromObject(ObjectRef(AsObject(dispatch)));
      dispatch->Release();  // the holder took its own reference
      return true;
    }
    default: {
      ScopedVariant converted;
      if (SUCCEEDED(VariantChangeType(converted.get(), in, 0, VT_R8))) {
        out = Variant::Double(V_R8(converted.get()));
        return true;
      }
      if (SUCCEEDED(VariantChangeType(converted.get(), in, 0, VT_BSTR))) {
        return FromVariant(converted.get(), out);
      }
      return false;
    }
  }
}

// Runs member `name` of `object` with `flags` (a property get or put, or a
// method call). A failed call leaves `result` as it was.
bool Invoke(const ObjectRef& object, std::u16string_view name, WORD flags,
            std::span<const Variant> arguments, Variant* result) {
  IDispatch* dispatch = AsDispatch(object.get());
  if (dispatch == nullptr) return false;
  std::u16string memberName(name);
  auto* names = const_cast<LPOLESTR>(Wide(memberName));
  DISPID member = 0;
  if (FAILED(dispatch->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT,
                                     &member))) {
    return false;
  }
  // DISPPARAMS lists the arguments last to first.
  std::vector<VARIANT> values(arguments.size());
  for (VARIANT& value : values) VariantInit(&value);
  bool converted = true;
  for (size_t i = 0; i < arguments.size() && converted; ++i) {
    converted = ToVariant(arguments[i], &values[arguments.size() - 1 - i]);
  }
  HRESULT outcome = E_FAIL;
  ScopedVariant returned;
  if (converted) {
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{};
    parameters.rgvarg = values.empty() ? nullptr : values.data();
    parameters.cArgs = static_cast<UINT>(values.size());
    if (flags == DISPATCH_PROPERTYPUT) {
      parameters.rgdispidNamedArgs = &putId;
      parameters.cNamedArgs = 1;
    }
    outcome = dispatch->Invoke(
        member, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters,
        flags == DISPATCH_PROPERTYPUT ? nullptr : returned.get(), nullptr,
        nullptr);
  }
  for (VARIANT& value : values) VariantClear(&value);
  if (FAILED(outcome)) return false;
  if (result == nullptr) return true;
  Variant scratch;
  if (!FromVariant(returned.get(), scratch)) return false;
  *result = std::move(scratch);
  return true;
}

// The class identifier's object, running, as IDispatch; null on failure.
IDispatch* CreateRunning(const CLSID& classId) {
  IUnknown* unknown = nullptr;
  HRESULT created =
      CoCreateInstance(classId, nullptr, CLSCTX_SERVER, IID_IUnknown,
                       reinterpret_cast<void**>(&unknown));
  // Some Windows versions refuse the combined server context as an invalid
  // argument; the in-process server, handler and local server contexts
  // are what it stands for.
  if (created == E_INVALIDARG) {
    created = CoCreateInstance(
        classId, nullptr,
        CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
        IID_IUnknown, reinterpret_cast<void**>(&unknown));
  }
  if (FAILED(created) || unknown == nullptr) return nullptr;
  IDispatch* dispatch = nullptr;
  if (FAILED(OleRun(unknown)) ||
      FAILED(unknown->QueryInterface(IID_IDispatch,
                                     reinterpret_cast<void**>(&dispatch)))) {
    dispatch = nullptr;
  }
  unknown->Release();
  return dispatch;
}

}  // namespace

ObjectRef::ObjectRef(AutomationObject* object) : object_(object) {
  if (object_ != nullptr) AsDispatch(object_)->AddRef();
}

ObjectRef::ObjectRef(const ObjectRef& other) : ObjectRef(other.object_) {}

ObjectRef::ObjectRef(ObjectRef&& other) noexcept : object_(other.object_) {
  other.object_ = nullptr;
}

ObjectRef& ObjectRef::operator=(const ObjectRef& other) {
  if (this != &other) {
    // Take the new reference before dropping the old one: the old object may
    // be the only owner of the new.
    AutomationObject* old = object_;
    object_ = other.object_;
    if (object_ != nullptr) AsDispatch(object_)->AddRef();
    if (old != nullptr) AsDispatch(old)->Release();
  }
  return *this;
}

ObjectRef& ObjectRef::operator=(ObjectRef&& other) noexcept {
  if (this != &other) {
    AutomationObject* old = object_;
    object_ = other.object_;
    other.object_ = nullptr;
    if (old != nullptr) AsDispatch(old)->Release();
  }
  return *this;
}

ObjectRef::~ObjectRef() { Reset(); }

void ObjectRef::Reset() {
  AutomationObject* old = object_;
  object_ = nullptr;
  if (old != nullptr) AsDispatch(old)->Release();
}

bool AutomationInitialize() {
  // S_FALSE (already initialised on this thread) counts as one more
  // initialisation that CoUninitialize undoes; a thread already in another
  // apartment model cannot be initialised and counts nothing.
  if (SUCCEEDED(CoInitialize(nullptr))) ++initializeCount;
  return true;
}

void AutomationUninitialize() {
  if (initializeCount == 0) return;
  --initializeCount;
  CoUninitialize();
}

int AutomationInitializeCount() { return initializeCount; }

bool CreateObjectByProgId(std::u16string_view progId, ObjectRef& result) {
  std::u16string name(progId);
  CLSID classId;
  if (FAILED(CLSIDFromProgID(Wide(name), &classId))) return false;
  IDispatch* dispatch = CreateRunning(classId);
  if (dispatch == nullptr) return false;
  result = ObjectRef(AsObject(dispatch));
  dispatch->Release();  // the holder took its own reference
  return true;
}

bool PutProperty(const ObjectRef& object, std::u16string_view name,
                 const Variant& value) {
  return Invoke(object, name, DISPATCH_PROPERTYPUT, std::span(&value, 1),
                nullptr);
}

bool GetProperty(const ObjectRef& object, std::u16string_view name,
                 std::span<const Variant> arguments, Variant& result) {
  return Invoke(object, name, DISPATCH_PROPERTYGET, arguments, &result);
}

bool CallMethod(const ObjectRef& object, std::u16string_view name,
                std::span<const Variant> arguments, Variant& result) {
  return Invoke(object, name, DISPATCH_METHOD, arguments, &result);
}

bool CallMethodWithValues(const ObjectRef& object, std::u16string_view name,
                          std::vector<Variant> arguments, Variant& result) {
  // The arguments become BSTRs anyway; nothing is gained by moving them.
  return Invoke(object, name, DISPATCH_METHOD, arguments, &result);
}

bool VariantToText(const Variant& value, std::u16string& result) {
  if (value.kind == Variant::Kind::kText) {
    result = value.text;
    return true;
  }
  if (value.kind == Variant::Kind::kObject) return false;
  // The platform's conversion with no flags, in the user's locale.
  ScopedVariant in;
  ScopedVariant text;
  if (!ToVariant(value, in.get()) ||
      FAILED(VariantChangeType(text.get(), in.get(), 0, VT_BSTR))) {
    return false;
  }
  const auto* units = reinterpret_cast<const char16_t*>(V_BSTR(text.get()));
  result = units == nullptr
               ? std::u16string()
               : std::u16string(units, SysStringLen(V_BSTR(text.get())));
  return true;
}

bool VariantToDouble(const Variant& value, double& result) {
  if (value.kind == Variant::Kind::kObject) return false;
  ScopedVariant in;
  ScopedVariant number;
  if (!ToVariant(value, in.get()) ||
      FAILED(VariantChangeType(number.get(), in.get(), 0, VT_R8))) {
    return false;
  }
  result = V_R8(number.get());
  return true;
}

}  // namespace velk::platform
