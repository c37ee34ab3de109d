/*
 * Wraps one loaded notification and works out, on first need and under m_mutex, what the
 * subscriptions sharing it ask for: its fingerprint under each rule, and the JSON text of each
 * member except "event". text() then merges those kept member texts with each caller's own event
 * (and optional time stamp) into one object text, so the shared object is rendered once. The kept
 * results last as long as the SharedNotification.
 */
#include "SubscriptionHandling/SharedNotification.h"

#include <sstream>

#include <Poco/Bugcheck.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Stringifier.h>

#include "Command/ResponseObject.h"
#include "Command/WebSocketRequestObject.h"
#include "Command/WebSocketResponseObject.h"

namespace Zuno {
namespace Service {

namespace {

/// One member as Poco's object writes it without indentation: the name and the value, each by
/// the stringifier with the object's options, joined by a colon.
std::string memberText(const std::string& name, const Poco::Dynamic::Var& value, int options)
{
  // Indent 0 and step 0 give Poco's compact form, with no spaces around the colon.
  std::ostringstream out;
  Poco::JSON::Stringifier::stringify(Poco::Dynamic::Var(name), out, 0, 0, options);
  out << ':';
  Poco::JSON::Stringifier::stringify(value, out, 0, 0, options);
  return out.str();
}

}  // namespace

SharedNotification::SharedNotification(NotificationPtr notification) : m_notification(std::move(notification))
{
  poco_check_ptr(m_notification.get());
}

std::optional<NotificationFingerprint> SharedNotification::fingerprint(NotificationFingerprint::Rule rule) const
{
  qev::MutexLock lock(m_mutex);
  // The outer optional is empty until this rule has been worked out. An inner empty result (no
  // fingerprint) is kept as well, so it is not worked out again.
  std::optional<std::optional<NotificationFingerprint>>& kept = m_fingerprints[rule];
  if (!kept)
  {
    kept = NotificationFingerprint::of(*m_notification, rule);
  }
  return *kept;
}

std::string SharedNotification::text(const std::string& event, std::optional<Poco::Int64> timestamp) const
{
  qev::MutexLock lock(m_mutex);
  if (!m_members)
  {
    const Poco::SharedPtr<Poco::JSON::Object> object = m_notification->getObject();
    // The escaping option is read once from the object, and every later event and time stamp is
    // rendered with it, matching the kept members.
    m_options = Poco::JSON_WRAP_STRINGS | (object->getEscapeUnicode() ? Poco::JSON_ESCAPE_UNICODE : 0);
    m_members.emplace();
    m_members->reserve(object->size());
    for (const auto& member : *object)
    {
      if (member.first != Command::WebSocketRequestObject::FIELD_EVENT)
      {
        m_members->emplace_back(member.first, memberText(member.first, member.second, m_options));
      }
    }
  }
  std::vector<Member> extra{{Command::WebSocketRequestObject::FIELD_EVENT,
                             memberText(Command::WebSocketRequestObject::FIELD_EVENT, event, m_options)}};
  if (timestamp)
  {
    extra.emplace_back(Command::ResponseObject::FIELD_TIMESTAMP,
                       memberText(Command::ResponseObject::FIELD_TIMESTAMP, *timestamp, m_options));
  }
  // Two braces plus each member and one separator each; that is one byte more than the commas
  // need, so reserve never falls short.
  std::size_t bytes = 2;
  for (const Member& member : *m_members)
  {
    bytes += member.second.size() + 1;
  }
  for (const Member& member : extra)
  {
    bytes += member.second.size() + 1;
  }
  std::string text;
  text.reserve(bytes);
  text += '{';
  // A merge of the kept members with the event (and the time stamp), in ascending name order;
  // a kept member of the same name gives way.
  auto kept = m_members->begin();
  auto added = extra.begin();
  const auto append = [&text](const std::string& member) {
    // Anything beyond the opening brace means a member is already written, so every member but the
    // first gets a leading comma.
    if (text.size() > 1)
    {
      text += ',';
    }
    text += member;
  };
  // Both lists must be in ascending name order: extra holds "event" then "timestamp". An event of
  // "x" among kept "a" and "z" yields {"a":…,"event":"x","z":…}.
  while (kept != m_members->end() || added != extra.end())
  {
    if (added == extra.end() || (kept != m_members->end() && kept->first < added->first))
    {
      append(kept->second);
      ++kept;
    }
    else
    {
      // When a time stamp is given and the answer has its own "timestamp", the kept one is skipped
      // and the given one is written in its place.
      if (kept != m_members->end() && kept->first == added->first)
      {
        ++kept;
      }
      append(added->second);
      ++added;
    }
  }
  text += '}';
  return text;
}

}  // namespace Service
}  // namespace Zuno
