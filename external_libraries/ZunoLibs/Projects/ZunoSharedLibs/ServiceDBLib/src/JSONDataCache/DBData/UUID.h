#pragma once

#include <string>

#include <Poco/UUID.h>

namespace Zuno {
namespace DBData {

/// A UUID together with its text: the text it was set from, unchanged, or the lower-case form
/// when set from a Poco::UUID.
class UUID
{
public:
  UUID() = default;
  /// Throws Poco::SyntaxException for a text that is neither empty nor a UUID.
  explicit UUID(const std::string& text);
  explicit UUID(const Poco::UUID& uuid);

  /// An empty text gives the null UUID. A text that is no UUID changes nothing: false.
  bool assign(const std::string& text);
  bool assign(const Poco::UUID& uuid);

  operator const std::string&() const { return m_text; }
  operator const Poco::UUID&() const { return m_uuid; }
  const std::string& toString() const { return m_text; }
  const UUID& get() const { return *this; }

  /// Looks at the UUID only, not at the text.
  bool isEmpty() const { return m_uuid == Poco::UUID::null(); }

  void swap(UUID& other) noexcept;

private:
  Poco::UUID m_uuid;
  std::string m_text;
};

inline void swap(UUID& a, UUID& b) noexcept
{
  a.swap(b);
}

}  // namespace DBData
}  // namespace Zuno
