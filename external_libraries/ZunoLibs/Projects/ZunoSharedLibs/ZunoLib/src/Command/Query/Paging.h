#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Command/Query/RenderCriterion.h"
#include "Util/JSONForward.h"

namespace Zuno {
namespace Command {

class RequestBase;

/// The window of a list a client asks for with "$offset" and "$limit": the offset is an
/// element's UUID or a (possibly negative) position; the limit defaults to 25 and is clamped to
/// 100 either way. It cuts lists to the window and writes the "paging" block of an answer.
///
/// Immutable after construction. The last paging event (getHttpResponse) is process-wide and
/// atomic: any data thread may record one.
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

  /// The last noteworthy event of building a paging block.
  enum EventId : std::uint32_t
  {
    EVENT_NONE = 0,
    EVENT_OFFSET_BELOW_MINUS_ONE = 1,
    EVENT_OFFSET_OUTSIDE = 2
  };

  /// count elements from start on.
  struct Window
  {
    std::int32_t start;
    std::size_t count;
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

  /// The window of a list of size elements, idOf giving the "id" text of an element (used for
  /// a UUID offset only; no element carrying it starts the window at the first). A limit of 0
  /// and a numeric offset outside the list give an empty window at 0; a negative limit ends
  /// the window at the offset. Must not be called on an invalid paging.
  Window window(std::size_t size, const std::function<std::string(std::size_t)>& idOf) const;
  /// Cuts the array to the window in place and returns the index its first element had; an
  /// empty array or an invalid paging is left alone (0).
  std::int32_t applyArrayPaging(Poco::JSON::Array& array) const;

  /// Fills paging with the block of an answer: "total" only for type 0; otherwise "offsetId"
  /// (when the id text is not empty), "offset", "limit", "total", "totalPages" and the links
  /// "previous" and "next" to the neighbouring windows, made of the request's service and
  /// resource and its query (values encoded, "$offset" and "$limit" replaced). An offset
  /// outside the total, or below -1, is logged and gets no links.
  static void createPagingInfo(const RequestBase& request, PagingType type, const std::string& offsetId,
                               std::int32_t offset, std::int32_t limit, std::uint32_t total, Poco::JSON::Object& paging);
  /// The same for a list of total elements cut to `cut` (this paging's window of it): "offset"
  /// is the window's first index, and the links lead to the windows right before and after
  /// it, so that following either visits every element beyond it once; with a negative limit,
  /// whose offset names a window's last element, "next" leads towards the first element. A
  /// numeric offset outside the list reports that offset and gets no links.
  void createPagingInfo(const RequestBase& request, const std::string& offsetId, const Window& cut,
                        std::uint32_t total, Poco::JSON::Object& paging) const;

  /// The last event recorded by any paging block.
  EventId getHttpResponse() const;
  static void setHttpResponse(EventId event);

private:
  void updatePagingRequestType(bool clamped, bool offsetGiven, bool limitGiven);
  /// The block with "offset" written as given and the links and page count made from anchor.
  static void writePagingInfo(const RequestBase& request, PagingType type, const std::string& offsetId,
                              std::int32_t offset, std::int64_t anchor, std::int32_t limit, std::uint32_t total,
                              Poco::JSON::Object& paging);

  std::string m_uuidOffset;
  std::int32_t m_numberOffset = 0;
  std::int32_t m_limit = 0;
  PagingType m_type = PAGING_TYPE_NUMBER;
  PagingRequestType m_pagingRequestType = REQUEST_NONE;
};

}  // namespace Command
}  // namespace Zuno
