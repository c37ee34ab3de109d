#pragma once

#include <string>

#include "JSONDataCache/DBData/aConstraint.h"

namespace Zuno {
namespace DBData {

/// A regular expression that the whole text of a string attribute must match. The pattern
/// comes from the application's schema, never from a client.
class ConstraintFormat : public aConstraint
{
public:
  ConstraintFormat() : aConstraint(Format) {}

  const std::string& getFormat() const { return m_format; }
  void setFormat(const std::string& format) { m_format = format; }
  void setFormat(std::string&& format) { m_format = std::move(format); }
  void setFormat(const char* format) { m_format = format; }

private:
  std::string m_format;
};

}  // namespace DBData
}  // namespace Zuno
