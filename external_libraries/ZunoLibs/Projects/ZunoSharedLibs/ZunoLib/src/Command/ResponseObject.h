#pragma once

#include <string>

#include "Command/StatusObject.h"

namespace Zuno {
namespace Command {

/// An answer body with data, time stamp and paging; here its member names.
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

  ~ResponseObject() override;
};

}  // namespace Command
}  // namespace Zuno
