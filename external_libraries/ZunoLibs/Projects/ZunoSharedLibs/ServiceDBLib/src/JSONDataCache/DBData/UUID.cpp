/*
 * Keeps a UUID and its text in step: the text constructor throws wherever assign would return
 * false, and swap exchanges both parts together.
 */
#include "JSONDataCache/DBData/UUID.h"

#include <utility>

#include <Poco/Exception.h>

namespace Zuno {
namespace DBData {

UUID::UUID(const std::string& text)
{
  if (!assign(text))
  {
    throw Poco::SyntaxException("Invalid UUID string: " + text);
  }
}

UUID::UUID(const Poco::UUID& uuid)
{
  assign(uuid);
}

bool UUID::assign(const std::string& text)
{
  if (text.empty())
  {
    m_uuid = Poco::UUID::null();
    m_text.clear();
    return true;
  }
  // The text is parsed into a local first, so a rejected text leaves both m_uuid and m_text as
  // they were.
  Poco::UUID parsed;
  if (!parsed.tryParse(text))
  {
    return false;
  }
  m_uuid = parsed;
  m_text = text;
  return true;
}

bool UUID::assign(const Poco::UUID& uuid)
{
  m_uuid = uuid;
  m_text = uuid.toString();
  return true;
}

void UUID::swap(UUID& other) noexcept
{
  m_uuid.swap(other.m_uuid);
  m_text.swap(other.m_text);
}

}  // namespace DBData
}  // namespace Zuno
