#pragma once

#include <string>

#include <Poco/URI.h>
#include <Poco/UUID.h>

#include "Data/GenericObject.h"

namespace Zuno {
namespace Data {

/// One element of a service's resource as a data object: the generic object over ElementBase,
/// built from another data object, an element base, names and a UUID, or an element URI.
/// A failed construction leaves nothing behind (an id taken before is given up again). Not
/// synchronised: one thread at a time.
class ElementGeneric : public GenericObject<ElementBase>
{
public:
  /// The object's id (registered once more), names from its "uri", deep copies of its
  /// attributes.
  explicit ElementGeneric(const GenericObject<XObjectBase>& object);
  /// The object's id and attributes are taken over; names from its "uri".
  explicit ElementGeneric(GenericObject<XObjectBase>&& object);
  /// Through a temporary copy of the object, which is then taken over.
  explicit ElementGeneric(const XObjectBase& object);
  /// The id (registered once more), both names and deep copies of the attributes.
  explicit ElementGeneric(const ElementBase& source);
  /// "uri" is "/<service>/<resource>/<uuid>"; a service or resource that moves the UUID out
  /// of the path raises Poco::DataException "Invalid XObject - URI and UUID mismatch".
  ElementGeneric(const std::string& service, const std::string& resource, const std::string& name,
                 const Poco::UUID& uuid, long id);
  /// As above with the UUID's text, which is used unchanged in "uri" (so an upper-case text
  /// mismatches); a malformed text raises Poco::SyntaxException.
  ElementGeneric(const std::string& service, const std::string& resource, const std::string& name,
                 const std::string& uuid, long id);
  /// From an element URI (two or four segments: "Invalid Element URI"); "uri" keeps only
  /// the element path, with the URI's UUID segment as written.
  ElementGeneric(const Poco::URI& uri, const std::string& name, long id);

private:
  ElementGeneric(const std::string& service, const std::string& resource, const std::string& name,
                 const Poco::UUID& uuid, const std::string& uuidText, long id);
};

}  // namespace Data
}  // namespace Zuno
