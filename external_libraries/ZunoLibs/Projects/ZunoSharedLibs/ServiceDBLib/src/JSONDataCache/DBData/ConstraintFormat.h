#pragma once

#include <memory>
#include <string>

#include "JSONDataCache/DBData/aConstraint.h"

namespace Poco {
class Exception;
class RegularExpression;
}  // namespace Poco

namespace Zuno {
namespace DBData {

/// A regular expression that the whole text of a string attribute must match. The pattern
/// comes from the application's schema, never from a client. It is compiled once, when it is
/// set; a pattern that does not compile makes every check raise the compiler's exception.
/// Copies share the compiled expression, which is only read.
class ConstraintFormat : public aConstraint
{
public:
  ConstraintFormat();
  ~ConstraintFormat() override;

  const std::string& getFormat() const { return m_format; }
  void setFormat(const std::string& format);
  void setFormat(std::string&& format);
  void setFormat(const char* format);

  /// Whether the pattern matches the whole text (Poco::RegularExpression::match with no
  /// options).
  bool matches(const std::string& text) const;

private:
  void compile();

  std::string m_format;
  std::shared_ptr<const Poco::RegularExpression> m_expression;
  std::shared_ptr<const Poco::Exception> m_compileError;
};

}  // namespace DBData
}  // namespace Zuno
