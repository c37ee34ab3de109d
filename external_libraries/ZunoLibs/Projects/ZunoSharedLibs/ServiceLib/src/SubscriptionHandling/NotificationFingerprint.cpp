#include "SubscriptionHandling/NotificationFingerprint.h"

#include <algorithm>
#include <string>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/SHA2Engine.h>

#include "Command/WebSocketResponseObject.h"
#include "SubscriptionHandling/SubscriptionObject.h"
#include "Util/JSONTools.h"

namespace Zuno {
namespace Service {

namespace {

using Util::JSONTools;

/// Feeds the digest with tagged, length-prefixed pieces, so that no two different encodings
/// are the same byte sequence.
class Encoder
{
public:
  Encoder() : m_engine(Poco::SHA2Engine::SHA_256) {}

  void tag(char tag) { m_engine.update(tag); }

  void count(std::size_t value)
  {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
    {
      bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    m_engine.update(bytes, sizeof bytes);
  }

  void text(const std::string& value)
  {
    count(value.size());
    m_engine.update(value);
  }

  /// A plain value as the rule compares it: empty, or its text.
  void plain(const Poco::Dynamic::Var& value)
  {
    if (value.isEmpty())
    {
      tag('e');
      return;
    }
    tag('s');
    text(value.convert<std::string>());
  }

  /// A member's or an item's value: arrays and objects by their rules at the depths given,
  /// anything else as a plain value (the order of the tests is that of the comparison).
  void value(const Poco::Dynamic::Var& value, std::uint8_t objectDepth, std::uint8_t arrayDepth)
  {
    if (const Poco::JSON::Array* array = JSONTools::extractJsonArray(value))
    {
      this->array(*array, arrayDepth);
    }
    else if (const Poco::JSON::Object* object = JSONTools::extractJsonObject(value))
    {
      this->object(*object, objectDepth);
    }
    else
    {
      plain(value);
    }
  }

  void object(const Poco::JSON::Object& object, std::uint8_t depth)
  {
    if (depth > 0)
    {
      tag('I');
      for (const char* name : SubscriptionObject::IDENTITY_MEMBERS)
      {
        if (object.has(name))
        {
          tag('+');
          plain(object.get(name));
        }
        else
        {
          tag('-');
        }
      }
      return;
    }
    tag('O');
    count(object.size());
    for (const auto& member : object)
    {
      text(member.first);
      value(member.second, 1, 1);
    }
  }

  void array(const Poco::JSON::Array& array, std::uint8_t depth)
  {
    tag('A');
    count(array.size());
    for (std::size_t i = 0; i < array.size(); ++i)
    {
      // The depth wraps as the comparison's 8-bit depth does.
      value(array.get(static_cast<unsigned int>(i)), depth, static_cast<std::uint8_t>(depth + 1));
    }
  }

  /// A page (a notification with a "paging" block) by its whole content, whatever the rule
  /// (SubscriptionObject::pageText); false for one without a block.
  bool page(const Command::WebSocketResponseObject& notification)
  {
    if (notification.getPaging().isNull())
    {
      tag('-');
      return false;
    }
    tag('P');
    text(SubscriptionObject::pageText(notification));
    return true;
  }

  NotificationFingerprint::Digest digest()
  {
    const Poco::DigestEngine::Digest& digest = m_engine.digest();
    NotificationFingerprint::Digest result{};
    std::copy_n(digest.begin(), std::min(digest.size(), result.size()), result.begin());
    return result;
  }

private:
  Poco::SHA2Engine m_engine;
};

}  // namespace

std::optional<NotificationFingerprint> NotificationFingerprint::of(const Command::WebSocketResponseObject& notification,
                                                                   Rule rule)
{
  try
  {
    Encoder encoder;
    if (encoder.page(notification))
    {
      return NotificationFingerprint(encoder.digest());
    }
    if (rule == OBJECT_RULE)
    {
      encoder.tag('o');
      if (const Poco::JSON::Object::Ptr data = notification.getDataAsJsonObject())
      {
        encoder.object(*data, 0);
      }
      else if (const Poco::JSON::Array::Ptr list = notification.getDataAsJsonArray())
      {
        encoder.array(*list, 0);
      }
      else
      {
        encoder.tag('-');
      }
      return NotificationFingerprint(encoder.digest());
    }
    const Poco::JSON::Array::Ptr list = notification.getDataAsJsonArray();
    if (list.isNull())
    {
      return std::nullopt;
    }
    encoder.tag('l');
    encoder.count(list->size());
    for (std::size_t i = 0; i < list->size(); ++i)
    {
      // As the rule takes them: an item that is no object, or a null id, raises its error.
      const Poco::JSON::Object::Ptr item = list->get(static_cast<unsigned int>(i)).extract<Poco::JSON::Object::Ptr>();
      if (item->has("id"))
      {
        encoder.tag('+');
        encoder.text(item->get("id").convert<std::string>());
      }
      else
      {
        encoder.tag('-');
      }
    }
    return NotificationFingerprint(encoder.digest());
  }
  catch (const Poco::Exception&)
  {
    return std::nullopt;
  }
}

}  // namespace Service
}  // namespace Zuno
