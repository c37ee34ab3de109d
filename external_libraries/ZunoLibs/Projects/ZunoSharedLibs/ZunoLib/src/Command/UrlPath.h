#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <Poco/URI.h>

namespace Zuno {
namespace Command {

/// A URL of the web interface split into service, resource and element, classified by its
/// kind, with its query parameters (read from the URI when asked for: the URI is the one copy of
/// the query). A value type, used on one thread at a time.
class UrlPath
{
public:
  enum Characteristic : std::uint32_t
  {
    INVALID = 0,
    ROOT = 1,
    ROOT_ID = 2,
    SERVICE = 3,
    SERVICE_ID = 4,
    SERVICE_SPEC = 5,
    SERVICE_RESERVED = 6,  ///< a reserved keyword of the service level; the parser never yields it
    RESOURCE = 7,
    RESOURCE_ID = 8,
    RESOURCE_SPEC = 9,
    ELEMENT = 0x0FFFFFFF
  };

  static const std::string URI_ROOT;
  static const std::string URI_ROOT_API;
  static const std::string RESERVED_KEY_ID;
  static const std::string RESERVED_KEY_SPEC;
  static const std::string RESERVED_KEY_RIGHTS;
  static const std::string QUERY_FREETEXT_SEARCH;
  static const std::string QUERY_FIELDS;
  static const std::string QUERY_SORTBY;
  static const std::string QUERY_PAGING_OFFSET;
  static const std::string QUERY_PAGING_LIMIT;
  static const std::string QUERY_EXPAND;
  static const std::string QUERY_WILDCARD;
  static const std::string QUERY_WILDCARD_HTML;

  UrlPath();
  explicit UrlPath(const Poco::URI& uri);
  /// Throws Poco::SyntaxException when the text is no URI.
  explicit UrlPath(const std::string& uri);
  ~UrlPath();

  const std::string& getService() const { return m_service; }
  const std::string& getResource() const { return m_resource; }
  const std::string& getElement() const { return m_element; }
  const Poco::URI& getURI() const { return m_uri; }

  Characteristic getCharacteristic() const { return m_characteristic; }
  void setCharacteristicInvalid() { m_characteristic = INVALID; }
  bool isValid() const { return m_characteristic != INVALID; }

  bool isReservedKeyword() const { return isReservedKeyword(m_characteristic); }
  static bool isReservedKeyword(Characteristic characteristic);

  /// -1 invalid, 0 root, 1 service, 2 resource, 3 element; an unknown value logs an error
  /// and gives -1.
  static int getCharacteristicLevel(Characteristic characteristic);
  /// Level of b minus level of a.
  static int compareCharacteristic(Characteristic a, Characteristic b);

  /// The decoded query parameters in query order.
  Poco::URI::QueryParameters getQueryParameters() const;
  /// Every value given under name, in query order.
  std::vector<std::string> getQueryParameters(const std::string& name) const;
  bool hasQueryParameter(const std::string& name) const;

  /// Compare ignoring ASCII case.
  bool isServiceEqual(const std::string& service) const;
  bool isResourceEqual(const std::string& resource) const;
  bool isElementEqual(const std::string& element) const;

  /// Same kind and byte-equal parts; URI and query are not compared.
  bool operator==(const UrlPath& other) const;
  bool operator!=(const UrlPath& other) const { return !(*this == other); }
  /// Orders by level first (when both are valid), then by element, resource and service.
  bool operator<(const UrlPath& other) const;

private:
  void parse();

  Poco::URI m_uri;
  std::string m_service;
  std::string m_resource;
  std::string m_element;
  Characteristic m_characteristic = INVALID;
};

}  // namespace Command
}  // namespace Zuno
