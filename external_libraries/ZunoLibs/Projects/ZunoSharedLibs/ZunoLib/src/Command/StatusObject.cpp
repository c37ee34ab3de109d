#include "Command/StatusObject.h"

namespace Zuno {
namespace Command {

const std::string StatusObject::FIELD_STATUS = "status";
const std::string StatusObject::FIELD_MESSAGE = "message";
const std::string StatusObject::FIELD_ERROR_CODE = "code";
const std::string StatusObject::STATUS_OK = "ok";
const std::string StatusObject::STATUS_ERROR = "error";
const std::string StatusObject::STATUS_NONE;

StatusObject::~StatusObject() = default;

}  // namespace Command
}  // namespace Zuno
