#pragma once

#include <cstdint>
#include <string>

#include "Command/Query/RenderCriterion.h"

namespace Zuno {
namespace Command {

/// The window of a list a client asks for with "$offset" and "$limit": the offset is an
/// element's UUID or a (possibly negative) position; the limit defaults to 25 and is clamped to
/// 100 either way. Immutable after construction.
class Paging : public RenderCriterion
{
public:
  enum PagingType : std::uint32_t
  {
    PAGING_TYPE_LIMIT_ZERO = 0,
    PAGING_TYPE_UUID = 1,
    PAGING_TYPE_NUMBER = 2
  };

  /// Which parameters the client gave.
  enum PagingRequestType : std::uint32_t
  {
    REQUEST_NONE = 0,
    REQUEST_OFFSET_AND_LIMIT = 1,
    REQUEST_OFFSET_ONLY = 2,
    REQUEST_LIMIT_ONLY = 3,
    REQUEST_LIMIT_CLAMPED = 4
  };

  static constexpr std::uint16_t PAGING_LIMIT_DEFAULT = 25;
  static constexpr std::uint16_t PAGING_LIMIT_MAX = 100;

  /// From the query texts, either of which may be empty; invalid when both are empty or one
  /// does not parse.
  Paging(const std::string& offset, const std::string& limit);
  /// A valid numeric paging.
  Paging(std::int32_t offset, std::int32_t limit);
  ~Paging() override;

  /// Offset 0, limit 25.
  static Paging createDefaultPaging();

  const std::string& getUUIDOffset() const { return m_uuidOffset; }
  std::int32_t getNumberOffset() const { return m_numberOffset; }
  std::int32_t getLimit() const { return m_limit; }
  PagingType getType() const { return m_type; }
  PagingRequestType getPagingRequestType() const { return m_pagingRequestType; }

private:
  void updatePagingRequestType(bool clamped, bool offsetGiven, bool limitGiven);

  std::string m_uuidOffset;
  std::int32_t m_numberOffset = 0;
  std::int32_t m_limit = 0;
  PagingType m_type = PAGING_TYPE_NUMBER;
  PagingRequestType m_pagingRequestType = REQUEST_NONE;
};

}  // namespace Command
}  // namespace Zuno
