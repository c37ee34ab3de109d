#pragma once

#include <string>

#include "JSONDataCache/DBData/UUID.h"
#include "JSONDataCache/DBData/aDBTableEntry.h"

namespace Zuno {
namespace DBData {

/// A database entry with a name and a UUID: the base of services, resources and objects.
class XObjectBase : public aDBTableEntry
{
public:
  XObjectBase() = default;
  ~XObjectBase() override;

  const std::string& getName() const { return m_name; }
  void setName(const std::string& name) { m_name = name; }

  const UUID& getId() const { return m_id; }
  const std::string& getUUID() const { return m_id.toString(); }
  void setId(const UUID& id) { m_id = id; }
  void setUUID(const UUID& id) { m_id = id; }

  /// A new random (version 4) UUID from the process-wide generator.
  void generateId();

private:
  std::string m_name;
  UUID m_id;
};

}  // namespace DBData
}  // namespace Zuno
