#include "Command/Query/Paging.h"

#include <Poco/UUID.h>

#include "Command/Query/QueryText.h"
#include "Logging/Log.h"

namespace Zuno {
namespace Command {

Paging::Paging(const std::string& offset, const std::string& limit)
{
  bool offsetGiven = false;
  bool limitGiven = false;
  bool clamped = false;
  if (!offset.empty())
  {
    Poco::UUID uuid;
    if (uuid.tryParse(offset))
    {
      m_uuidOffset = offset;
      m_type = PAGING_TYPE_UUID;
      offsetGiven = true;
    }
    else
    {
      offsetGiven = parseInteger(offset, m_numberOffset);
      setValid(offsetGiven);
    }
  }
  else if (limit.empty())
  {
    setValid(false);
    return;
  }

  if (limit.empty())
  {
    m_limit = PAGING_LIMIT_DEFAULT;
  }
  else
  {
    limitGiven = parseInteger(limit, m_limit);
    if (!limitGiven)
    {
      setValid(false);
    }
    else if (m_limit == 0)
    {
      m_type = PAGING_TYPE_LIMIT_ZERO;
      limitGiven = false;
    }
    else if (m_limit > PAGING_LIMIT_MAX || m_limit < -static_cast<std::int32_t>(PAGING_LIMIT_MAX))
    {
      ZUNO_LOG_WARNING << "Reset paging limit to maximum allowed value (" << PAGING_LIMIT_MAX << ")" << '\n';
      m_limit = m_limit > 0 ? PAGING_LIMIT_MAX : -static_cast<std::int32_t>(PAGING_LIMIT_MAX);
      clamped = true;
    }
  }
  updatePagingRequestType(clamped, offsetGiven, limitGiven);
}

Paging::Paging(std::int32_t offset, std::int32_t limit) : m_numberOffset(offset), m_limit(limit)
{
}

Paging::~Paging() = default;

Paging Paging::createDefaultPaging()
{
  return Paging(0, PAGING_LIMIT_DEFAULT);
}

void Paging::updatePagingRequestType(bool clamped, bool offsetGiven, bool limitGiven)
{
  if (clamped)
  {
    m_pagingRequestType = REQUEST_LIMIT_CLAMPED;
  }
  else if (offsetGiven && limitGiven)
  {
    m_pagingRequestType = REQUEST_OFFSET_AND_LIMIT;
  }
  else if (offsetGiven)
  {
    m_pagingRequestType = REQUEST_OFFSET_ONLY;
  }
  else if (limitGiven)
  {
    m_pagingRequestType = REQUEST_LIMIT_ONLY;
  }
  else
  {
    m_pagingRequestType = REQUEST_NONE;
  }
}

}  // namespace Command
}  // namespace Zuno
