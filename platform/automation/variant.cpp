// The variant values of the automation service, the same on every platform.
#include <string>
#include <utility>

#include "platform/automation/automation.h"

namespace velk::platform {

Variant Variant::Boolean(bool value) {
  Variant v;
  v.kind = Kind::kBoolean;
  v.boolean = value;
  return v;
}

Variant Variant::Double(double value) {
  Variant v;
  v.kind = Kind::kDouble;
  v.number = value;
  return v;
}

Variant Variant::Integer(int value) {
  Variant v;
  v.kind = Kind::kInteger;
  v.integer = value;
  return v;
}

Variant Variant::FromText(std::u16string value) {
  Variant v;
  v.kind = Kind::kText;
  v.text = std::move(value);
  return v;
}

Variant Variant::FromObject(ObjectRef value) {
  Variant v;
  v.kind = Kind::kObject;
  v.object = std::move(value);
  return v;
}

}  // namespace velk::platform
