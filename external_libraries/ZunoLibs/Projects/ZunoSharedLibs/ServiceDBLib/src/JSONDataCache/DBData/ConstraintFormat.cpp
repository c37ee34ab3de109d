/*
 * Compiles the schema's pattern into a shared regular expression whenever the pattern is set, and
 * answers whole-text matches against it. A pattern that fails to compile is kept as its exception,
 * which every later match raises again.
 */
#include "JSONDataCache/DBData/ConstraintFormat.h"

#include <Poco/Exception.h>
#include <Poco/RegularExpression.h>

namespace Zuno {
namespace DBData {

ConstraintFormat::ConstraintFormat() : aConstraint(Format)
{
  // The empty default pattern is compiled too, so matches has an expression or a stored error from
  // the start.
  compile();
}

ConstraintFormat::~ConstraintFormat() = default;

void ConstraintFormat::setFormat(const std::string& format)
{
  m_format = format;
  compile();
}

void ConstraintFormat::setFormat(std::string&& format)
{
  m_format = std::move(format);
  compile();
}

void ConstraintFormat::setFormat(const char* format)
{
  m_format = format;
  compile();
}

void ConstraintFormat::compile()
{
  // Both are reset first, so a previous pattern's expression or error never outlives a new
  // pattern.
  m_expression.reset();
  m_compileError.reset();
  try
  {
    m_expression = std::make_shared<const Poco::RegularExpression>(m_format, 0, true);
  }
  catch (const Poco::Exception& e)
  {
    // clone keeps a copy of the exception with its own type, so rethrow raises it as that type and
    // not as a plain Poco::Exception.
    m_compileError.reset(e.clone());
  }
}

bool ConstraintFormat::matches(const std::string& text) const
{
  if (m_compileError)
  {
    m_compileError->rethrow();
  }
  // As the static Poco::RegularExpression::match does: the first match must cover the text.
  return m_expression->match(text, 0, 0);
}

}  // namespace DBData
}  // namespace Zuno
