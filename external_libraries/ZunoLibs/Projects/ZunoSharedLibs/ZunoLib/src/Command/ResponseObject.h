#pragma once

#include <string>

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/SharedPtr.h>

#include "Command/StatusObject.h"

namespace Zuno {
namespace Command {

/// An answer body with payload: "data" (an array or an object), "timestamp" (milliseconds of
/// Zuno::Timestamp when the data was set) and "paging", beside the status members.
///
/// Copying copies the members into a new answer object (nested values stay shared); the time
/// stamp is kept, unlike copyObject, which renews it.
class ResponseObject : public StatusObject
{
public:
  static const std::string FIELD_DATA;
  static const std::string FIELD_TIMESTAMP;
  static const std::string FIELD_PAGING;
  static const std::string FIELD_PAGING_OFFSET_ID;
  static const std::string FIELD_PAGING_OFFSET;
  static const std::string FIELD_PAGING_LIMIT;
  static const std::string FIELD_PAGING_TOTAL;
  static const std::string FIELD_PAGING_TOTAL_PAGES;
  static const std::string FIELD_PAGING_PREVIOUS;
  static const std::string FIELD_PAGING_NEXT;
  static const std::string FIELD_SERVICE;

  /// {"status":"ok"}
  ResponseObject();
  ResponseObject(const ResponseObject& other);
  /// "status" "ok", a time stamp, then setData.
  explicit ResponseObject(const Poco::SharedPtr<Poco::JSON::Array>& data);
  explicit ResponseObject(const Poco::SharedPtr<Poco::JSON::Object>& data);
  ResponseObject(int code, const std::string& message);
  ~ResponseObject() override;

  ResponseObject& operator=(const ResponseObject& other);

  /// "data" := the array (shared) and a new time stamp; a null array changes nothing.
  void setData(const Poco::SharedPtr<Poco::JSON::Array>& data);
  /// "data" := the object's own "data" member when it has one (an answer is unwrapped, not
  /// nested), else the object itself (shared); then a new time stamp. Null changes nothing.
  void setData(const Poco::SharedPtr<Poco::JSON::Object>& data);
  /// "paging" := the block (shared); null changes nothing.
  void setPaging(const Poco::SharedPtr<Poco::JSON::Object>& paging);
  void setTimeStamp();
  void setCustomField(const std::string& name, const Poco::Dynamic::Var& value);

  bool hasData() const;
  /// "data" as array (or object); null when absent or of the other kind.
  Poco::SharedPtr<Poco::JSON::Array> getDataAsJsonArray() const;
  Poco::SharedPtr<Poco::JSON::Object> getDataAsJsonObject() const;
  /// "paging", or null when absent or null.
  Poco::SharedPtr<Poco::JSON::Object> getPaging() const;

  /// Empties the answer object and sets every member of source (values shared).
  void copy(const Poco::JSON::Object* source);
  void copy(const ResponseObject& source);
  /// copy, then a new time stamp when the copy holds one; Poco::NullPointerException "Invalid
  /// response object" for null.
  void copyObject(const Poco::JSON::Object* source);
  void copyObject(const ResponseObject* source);
};

}  // namespace Command
}  // namespace Zuno
