#include "JSONDataCache/DBData/XObjectBase.h"

#include <Poco/UUIDGenerator.h>

namespace Zuno {
namespace DBData {

XObjectBase::~XObjectBase() = default;

void XObjectBase::generateId()
{
  // Shared by every service; createRandom locks the generator itself.
  static Poco::UUIDGenerator generator;
  m_id.assign(generator.createRandom());
}

}  // namespace DBData
}  // namespace Zuno
