#include "Command/ResponseObject.h"

namespace Zuno {
namespace Command {

const std::string ResponseObject::FIELD_DATA = "data";
const std::string ResponseObject::FIELD_TIMESTAMP = "timestamp";
const std::string ResponseObject::FIELD_PAGING = "paging";
const std::string ResponseObject::FIELD_PAGING_OFFSET_ID = "offsetId";
const std::string ResponseObject::FIELD_PAGING_OFFSET = "offset";
const std::string ResponseObject::FIELD_PAGING_LIMIT = "limit";
const std::string ResponseObject::FIELD_PAGING_TOTAL = "total";
const std::string ResponseObject::FIELD_PAGING_TOTAL_PAGES = "totalPages";
const std::string ResponseObject::FIELD_PAGING_PREVIOUS = "previous";
const std::string ResponseObject::FIELD_PAGING_NEXT = "next";
const std::string ResponseObject::FIELD_SERVICE = "service";

ResponseObject::~ResponseObject() = default;

}  // namespace Command
}  // namespace Zuno
