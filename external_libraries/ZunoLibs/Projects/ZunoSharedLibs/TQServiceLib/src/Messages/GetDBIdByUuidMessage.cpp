/*
 * Looks up the database id of an element by its UUID, on the data thread. The resource's element
 * type is selected from the cache, and its name must equal the element the caller named before the
 * id is asked of it.
 */
#include "Messages/GetDBIdByUuidMessage.h"

#include "JSONDataCache/DBData/Element.h"
#include "Logging/Log.h"
#include "TQServiceJSONDataCache.h"

namespace Zuno {
namespace TQService {

GetDBIdByUuidMessage::GetDBIdByUuidMessage(TQServiceJSONDataCache& cache, const std::string& service,
                                           const std::string& resource, const std::string& element,
                                           const std::string& uuid,
                                           Poco::SharedPtr<Poco::SynchronizedObject> waitObject)
  : TQDataWaitMessageBase(std::move(waitObject), INITIAL, cache, service, resource), m_element(element), m_uuid(uuid)
{}

GetDBIdByUuidMessage::~GetDBIdByUuidMessage() = default;

std::int64_t GetDBIdByUuidMessage::processDataWithReturn()
{
  const Poco::SharedPtr<DBData::Element> element = m_cache.selectElement(m_service, m_resource);
  // An unknown resource and a wrong element name both log and yield INITIAL, -1, which is also
  // what a call whose wait ran out returns.
  if (element.isNull() || element->getName() != m_element)
  {
    ZUNO_LOG_ERROR << "Unable to select dbid for unknown element " << m_service << "." << m_resource << "." << m_element
                   << '\n';
    return INITIAL;
  }
  return element->getXObjectId(m_uuid);
}

}  // namespace TQService
}  // namespace Zuno
