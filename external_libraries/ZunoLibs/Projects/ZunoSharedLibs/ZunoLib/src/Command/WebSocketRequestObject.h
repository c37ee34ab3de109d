#pragma once

#include <string>

#include <Poco/JSON/Object.h>
#include <Poco/Optional.h>
#include <Poco/SharedPtr.h>
#include <Poco/Timespan.h>
#include <Poco/Types.h>
#include <Poco/URI.h>

#include "Command/RequestBase.h"

namespace Zuno {

/// Interval of a subscription without "interval": none, updates on change.
extern const Poco::Int64 DEFAULT_INTERVAL_MS;
/// Least time between two updates of a subscription without "updatelimit".
extern const Poco::Int64 DEFAULT_UPDATELIMT_MS;

namespace Command {

/// One message a client sends over its WebSocket: what it wants ("type"), the URL it means
/// ("event", read like the target of an HTTP request, so that the request base holds its URL
/// path and query criteria) and the timing of a subscription. Reading never throws: a message
/// that cannot be read is only marked not valid. A message is valid when it has a "type" and an
/// "event" that is a URI, integer "interval" and "updatelimit" from 0 to MAX_TIMING_MS, if any,
/// and a boolean "autosubscribe", if any; the URL itself is judged by whoever serves it. The
/// "Authorization" text is kept for the subscription engine and never logged here.
///
/// Threads: built and read on the thread that receives the message; once stored in a
/// subscription it is only read.
class WebSocketRequestObject : public RequestBase
{
public:
  static const std::string FIELD_TYPE;
  static const std::string FIELD_EVENT;
  static const std::string FIELD_SUBSCRIPTION_INTERVAL;
  static const std::string FIELD_SUBSCRIPTION_UPDATE_LIMIT;
  static const std::string FIELD_AUTHORIZATION;
  static const std::string FIELD_AUTOSUBSCRIBE;
  static const std::string FIELD_DATA;
  /// The reply type written by WebSocketResponseObject::setError.
  static const std::string FIELD_ERROR;
  static const std::string TYPE_SUBSCRIBE;
  static const std::string TYPE_UNSUBSCRIBE;
  static const std::string TYPE_DATA;
  /// The longest "interval" or "updatelimit" in milliseconds: what a time span holds in
  /// microseconds. A longer one is refused.
  static const Poco::Int64 MAX_TIMING_MS;

  /// An empty request: not valid, no JSON object.
  WebSocketRequestObject();
  /// Reads the object (shared, not copied); Poco::NullPointerException for null.
  explicit WebSocketRequestObject(const Poco::SharedPtr<Poco::JSON::Object>& object);
  /// Reads the JSON text when it is an object with at least one member; anything else leaves
  /// the request empty and not valid.
  explicit WebSocketRequestObject(const std::string& text);
  /// A request built in code, valid when type and event are not empty (and the timings from 0
  /// to MAX_TIMING_MS); Poco::SyntaxException when the event is no URI.
  WebSocketRequestObject(const std::string& type, const std::string& event, const Poco::Optional<Poco::Int64>& interval,
                         const Poco::Optional<Poco::Int64>& updateLimit, const std::string* authorization,
                         bool autoSubscribe);
  ~WebSocketRequestObject() override;

  /// Reads a request from the object (shared); Poco::NullPointerException for null.
  void initFromJsonObject(const Poco::SharedPtr<Poco::JSON::Object>& object);
  /// Reads a request from a copy of the members of the object that a request reads.
  void copyAndInitFromJsonObject(const Poco::JSON::Object& object);

  /// Replaces the event (also in the JSON object) and its URL path and criteria;
  /// Poco::NullPointerException without a JSON object. Validity is not touched.
  void setEvent(const Poco::URI& event);

  /// An interval is given and it is not 0.
  bool hasInterval() const;
  /// The interval in milliseconds, or DEFAULT_INTERVAL_MS.
  Poco::Int64 getInterval() const;
  /// The interval as a time span, at most MAX_TIMING_MS.
  Poco::Timespan getIntervalTimeSpan() const;
  /// An update limit is given (0 included).
  bool hasUpdateLimit() const;
  /// The update limit in milliseconds, or DEFAULT_UPDATELIMT_MS.
  Poco::Int64 getUpdateLimit() const;
  /// The update limit as a time span, at most MAX_TIMING_MS.
  Poco::Timespan getUpdateLimitTimeSpan() const;

  bool isValid() const { return m_valid; }
  const std::string& getType() const { return m_type; }
  /// The event's URI: the one the request base holds (getUri), not a copy of its own.
  const Poco::URI& getEvent() const { return getUri(); }
  const std::string& getAuthorization() const { return m_authorization; }
  bool isAutoSubscribe() const { return m_autoSubscribe; }
  /// The request's JSON object (shared); null for an empty request or after forgetSource.
  const Poco::SharedPtr<Poco::JSON::Object>& getJsonObject() const { return m_jsonObject; }
  /// Lets go of what only reading the request and deciding on its access need: the JSON object
  /// and the "Authorization" text; everything else read stays. For a copy kept long (a
  /// subscription), which so neither shares the object with the request it was copied from nor
  /// holds a second copy of its event, nor a credential of any length. setEvent throws
  /// afterwards.
  void forgetSource()
  {
    m_jsonObject.reset();
    m_authorization.clear();
    m_authorization.shrink_to_fit();
  }

private:
  bool m_valid = false;
  Poco::SharedPtr<Poco::JSON::Object> m_jsonObject;
  std::string m_type;
  Poco::Optional<Poco::Int64> m_interval;
  Poco::Optional<Poco::Int64> m_updateLimit;
  std::string m_authorization;
  bool m_autoSubscribe = false;
};

}  // namespace Command
}  // namespace Zuno
