#pragma once

#include <string>

#include <Poco/JSON/Array.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/SharedPtr.h>
#include <Poco/Types.h>
#include <Poco/URI.h>

#include "Command/ResponseObject.h"

namespace Zuno {
namespace Command {

class WebSocketRequestObject;

/// Every JSON message a web-interface service sends over a WebSocket: the acknowledgement of a
/// request, a notification with subscribed data, or an error. An answer object with the members
/// "type" and "event" and a validity flag (not part of the JSON); writing the type "data" also
/// writes the current "timestamp".
///
/// Threads: built and changed on one thread; shared replies are only read (a subscription that
/// needs its own variant copies one).
class WebSocketResponseObject : public ResponseObject
{
public:
  static const std::string TYPE_ERROR;
  static const std::string TYPE_SUBSCRIBE;
  static const std::string TYPE_UNSUBSCRIBE;
  static const std::string TYPE_DATA;

  /// The kinds of refused request. The first two cannot be answered: asking for them throws.
  enum RequestError
  {
    alreadyConnected = 0,
    notARootURL = 1,
    noData = 2,
    badSubscription = 3,
    expandNotAllowed = 4,
    expandLevel = expandNotAllowed,  ///< another name of the same kind
    noSubscription = 5
  };

  /// {"status":"ok"}, not valid.
  WebSocketResponseObject();
  /// The acknowledgement: the request's type and event, "status" "ok"; valid.
  explicit WebSocketResponseObject(const WebSocketRequestObject& request);
  /// The array as "data" with a time stamp, "status" "ok" and the request's event (no type); valid.
  WebSocketResponseObject(const WebSocketRequestObject& request, const Poco::SharedPtr<Poco::JSON::Array>& data);
  /// An error: "type" "error", the code, the request's event and the message; no status; valid.
  WebSocketResponseObject(const WebSocketRequestObject& request, unsigned short code, const std::string& message);
  /// An error by kind with its fixed code and text (the detail is only logged);
  /// Poco::NotImplementedException for alreadyConnected and notARootURL.
  WebSocketResponseObject(const WebSocketRequestObject& request, RequestError error, const std::string& detail);
  ~WebSocketResponseObject() override;

  void setType(const std::string& type);
  void setEvent(const Poco::URI& event);
  void setMessage(const std::string& message);
  /// Takes the source's "data" (shared) and makes this a data notification;
  /// Poco::NullPointerException for null and Poco::BugcheckException for "data" that is
  /// neither object nor array, both "Invalid response object". A source without "data"
  /// changes nothing.
  void setData(const ResponseObject* source);
  using ResponseObject::setData;
  /// Turns this reply into an error of the status: "type" "error", "code", "message"; "status"
  /// and "timestamp" go, every other member stays.
  void setError(Poco::Net::HTTPResponse::HTTPStatus status, const std::string& message);
  bool resetPagingObject();

  /// The member converted; Poco::InvalidAccessException when it is absent.
  std::string getType() const;
  Poco::URI getEvent() const;
  Poco::Int64 getTimestamp() const;
  /// The member as text (arrays and objects as JSON indented by 2), or the empty text.
  std::string getData() const;
  std::string getMessage() const;

  bool isValid() const { return m_valid; }

  /// The compact JSON text.
  std::string toJsonString() const;

  /// A reply read from text: valid when the text is a JSON object with at least one member;
  /// otherwise (with an error line, unless the text is empty) the default reply, not valid.
  static WebSocketResponseObject fromJsonString(const std::string& text);

private:
  void setErrorMembers(const WebSocketRequestObject& request, unsigned short code, const std::string& message);

  bool m_valid = false;
};

}  // namespace Command
}  // namespace Zuno
