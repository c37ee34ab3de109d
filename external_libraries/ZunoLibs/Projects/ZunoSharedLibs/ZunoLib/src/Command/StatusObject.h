#pragma once

#include <string>

namespace Zuno {
namespace Command {

/// The status part of every answer body of the web interface; here its member names and
/// status texts.
class StatusObject
{
public:
  static const std::string FIELD_STATUS;
  static const std::string FIELD_MESSAGE;
  static const std::string FIELD_ERROR_CODE;
  static const std::string STATUS_OK;
  static const std::string STATUS_ERROR;
  /// Setting it removes the status member.
  static const std::string STATUS_NONE;

  virtual ~StatusObject();
};

}  // namespace Command
}  // namespace Zuno
