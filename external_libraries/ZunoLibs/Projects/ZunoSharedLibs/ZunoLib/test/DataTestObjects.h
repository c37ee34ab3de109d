#pragma once
// Data objects for the tests of the typed data model.

#include <sstream>
#include <string>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Stringifier.h>

#include "Data/AttributeValueStringable.h"
#include "Data/GenericObject.h"

namespace Zuno {
namespace Data {
namespace testing {

using PlainObject = GenericObject<XObjectBase>;
using Text = AttributeValueStringable<std::string>;

const std::string UUID_A = "11111111-0000-4000-8000-000000000000";
const std::string UUID_B = "22222222-0000-4000-8000-000000000000";
const std::string UUID_C = "33333333-0000-4000-8000-000000000000";

/// A plain object named name with the UUID text uuid and the URI "/svc/res/<uuid>".
inline PlainObject plainObject(const std::string& name, const std::string& uuid, long id = -1)
{
  return PlainObject(name, Poco::UUID(uuid), Poco::URI("/svc/res/" + uuid), id);
}

/// The compact JSON text (members in key order).
inline std::string text(const Poco::SharedPtr<Poco::JSON::Object>& object)
{
  std::ostringstream out;
  Poco::JSON::Stringifier::condense(object, out);
  return out.str();
}

}  // namespace testing
}  // namespace Data
}  // namespace Zuno
