#include "Command/WebSocketRequestObject.h"

#include <algorithm>
#include <limits>

#include <Poco/Exception.h>

#include "Util/JSONTools.h"

namespace Zuno {

const Poco::Int64 DEFAULT_INTERVAL_MS = 0;
const Poco::Int64 DEFAULT_UPDATELIMT_MS = 30;

namespace Command {

const std::string WebSocketRequestObject::FIELD_TYPE = "type";
const std::string WebSocketRequestObject::FIELD_EVENT = "event";
const std::string WebSocketRequestObject::FIELD_SUBSCRIPTION_INTERVAL = "interval";
const std::string WebSocketRequestObject::FIELD_SUBSCRIPTION_UPDATE_LIMIT = "updatelimit";
const std::string WebSocketRequestObject::FIELD_AUTHORIZATION = "Authorization";
const std::string WebSocketRequestObject::FIELD_AUTOSUBSCRIBE = "autosubscribe";
const std::string WebSocketRequestObject::FIELD_DATA = "data";
const std::string WebSocketRequestObject::FIELD_ERROR = "error";
const std::string WebSocketRequestObject::TYPE_SUBSCRIBE = "subscribe";
const std::string WebSocketRequestObject::TYPE_UNSUBSCRIBE = "unsubscribe";
const std::string WebSocketRequestObject::TYPE_DATA = "data";
const Poco::Int64 WebSocketRequestObject::MAX_TIMING_MS = std::numeric_limits<Poco::Timespan::TimeDiff>::max() / 1000;

namespace {

/// A timing in milliseconds the subscriptions can work with: not negative (that would turn a
/// subscription into a flood or a standstill) and a time span in microseconds without overflow.
bool isTiming(Poco::Int64 milliseconds)
{
  return milliseconds >= 0 && milliseconds <= WebSocketRequestObject::MAX_TIMING_MS;
}

/// Reads a timing member into out: false when it is given but is no integer or no timing.
bool readTiming(const Poco::Dynamic::Var& value, Poco::Optional<Poco::Int64>& out)
{
  if (value.isEmpty())
  {
    return true;
  }
  if (!value.isInteger())
  {
    return false;
  }
  const Poco::Int64 milliseconds = value.convert<Poco::Int64>();
  if (!isTiming(milliseconds))
  {
    return false;
  }
  out = milliseconds;
  return true;
}

bool isRefusedTiming(const Poco::Optional<Poco::Int64>& timing)
{
  return timing.isSpecified() && !isTiming(timing.value());
}

/// A timing as a time span; one that is no timing (only in a request built in code, which is
/// then not valid) is cut to the nearest.
Poco::Timespan timeSpanOf(Poco::Int64 milliseconds)
{
  return Poco::Timespan(std::max<Poco::Int64>(0, std::min(milliseconds, WebSocketRequestObject::MAX_TIMING_MS)) * 1000);
}

}  // namespace

WebSocketRequestObject::WebSocketRequestObject() = default;

WebSocketRequestObject::WebSocketRequestObject(const Poco::SharedPtr<Poco::JSON::Object>& object)
{
  initFromJsonObject(object);
}

WebSocketRequestObject::WebSocketRequestObject(const std::string& text)
{
  if (text.empty())
  {
    return;
  }
  try
  {
    Poco::JSON::Object::Ptr object;
    if (Util::JSONTools::parseJSONString(text, object) && object->size() > 0)
    {
      initFromJsonObject(object);
    }
  }
  catch (...)
  {
    // Client text: whatever cannot be read leaves the request not valid.
  }
}

WebSocketRequestObject::WebSocketRequestObject(const std::string& type, const std::string& event,
                                               const Poco::Optional<Poco::Int64>& interval,
                                               const Poco::Optional<Poco::Int64>& updateLimit,
                                               const std::string* authorization, bool autoSubscribe)
  : m_valid(!type.empty() && !event.empty() && !isRefusedTiming(interval) && !isRefusedTiming(updateLimit)),
    m_jsonObject(new Poco::JSON::Object()),
    m_type(type),
    m_interval(interval),
    m_updateLimit(updateLimit)
{
  m_jsonObject->set(FIELD_TYPE, type);
  m_jsonObject->set(FIELD_EVENT, event);
  if (interval.isSpecified())
  {
    m_jsonObject->set(FIELD_SUBSCRIPTION_INTERVAL, interval.value());
  }
  if (updateLimit.isSpecified())
  {
    m_jsonObject->set(FIELD_SUBSCRIPTION_UPDATE_LIMIT, updateLimit.value());
  }
  if (authorization != nullptr)
  {
    m_authorization = *authorization;
    m_jsonObject->set(FIELD_AUTHORIZATION, *authorization);
  }
  if (autoSubscribe)
  {
    m_autoSubscribe = true;
    m_jsonObject->set(FIELD_AUTOSUBSCRIBE, true);
  }
  initializeFromUri(Poco::URI(event));
}

WebSocketRequestObject::~WebSocketRequestObject() = default;

void WebSocketRequestObject::initFromJsonObject(const Poco::SharedPtr<Poco::JSON::Object>& object)
{
  if (object.isNull())
  {
    throw Poco::NullPointerException();
  }
  m_jsonObject = object;
  const Poco::Dynamic::Var type = object->get(FIELD_TYPE);
  const Poco::Dynamic::Var event = object->get(FIELD_EVENT);
  const Poco::Dynamic::Var interval = object->get(FIELD_SUBSCRIPTION_INTERVAL);
  const Poco::Dynamic::Var updateLimit = object->get(FIELD_SUBSCRIPTION_UPDATE_LIMIT);
  const Poco::Dynamic::Var authorization = object->get(FIELD_AUTHORIZATION);
  const Poco::Dynamic::Var autoSubscribe = object->get(FIELD_AUTOSUBSCRIBE);
  try
  {
    m_type = type.convert<std::string>();
    initializeFromUri(Poco::URI(event.convert<std::string>()));
    bool bad = !readTiming(interval, m_interval);
    bad = !readTiming(updateLimit, m_updateLimit) || bad;
    if (!authorization.isEmpty())
    {
      m_authorization = authorization.convert<std::string>();
    }
    if (!autoSubscribe.isEmpty())
    {
      if (!autoSubscribe.isBoolean())
      {
        return;
      }
      m_autoSubscribe = autoSubscribe.convert<bool>();
    }
    if (!bad)
    {
      m_valid = true;
    }
  }
  catch (...)
  {
    // Client text: a missing type or event, or an event that is no URI, leaves the request as
    // read so far and not valid.
  }
}

void WebSocketRequestObject::copyAndInitFromJsonObject(const Poco::JSON::Object& object)
{
  // Only what a request reads: a member it ignores may be as long as the client made it, and
  // a copy lives as long as the subscription made of it.
  Poco::SharedPtr<Poco::JSON::Object> copy(new Poco::JSON::Object());
  for (const std::string* field : {&FIELD_TYPE, &FIELD_EVENT, &FIELD_SUBSCRIPTION_INTERVAL,
                                   &FIELD_SUBSCRIPTION_UPDATE_LIMIT, &FIELD_AUTHORIZATION, &FIELD_AUTOSUBSCRIBE})
  {
    if (object.has(*field))
    {
      copy->set(*field, object.get(*field));
    }
  }
  initFromJsonObject(copy);
}

void WebSocketRequestObject::setEvent(const Poco::URI& event)
{
  if (m_jsonObject.isNull())
  {
    throw Poco::NullPointerException();
  }
  m_jsonObject->set(FIELD_EVENT, event.toString());
  initializeFromUri(event);
}

bool WebSocketRequestObject::hasInterval() const
{
  return m_interval.isSpecified() && m_interval.value() != 0;
}

Poco::Int64 WebSocketRequestObject::getInterval() const
{
  return hasInterval() ? m_interval.value() : DEFAULT_INTERVAL_MS;
}

Poco::Timespan WebSocketRequestObject::getIntervalTimeSpan() const
{
  return timeSpanOf(getInterval());
}

bool WebSocketRequestObject::hasUpdateLimit() const
{
  return m_updateLimit.isSpecified();
}

Poco::Int64 WebSocketRequestObject::getUpdateLimit() const
{
  return hasUpdateLimit() ? m_updateLimit.value() : DEFAULT_UPDATELIMT_MS;
}

Poco::Timespan WebSocketRequestObject::getUpdateLimitTimeSpan() const
{
  return timeSpanOf(getUpdateLimit());
}

}  // namespace Command
}  // namespace Zuno
