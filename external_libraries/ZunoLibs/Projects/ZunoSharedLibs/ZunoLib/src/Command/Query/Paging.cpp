/*
 * Parses $offset and $limit, turns them into a window over a list, cuts arrays to it and writes
 * the paging block of an answer. The string constructor sets the type, the limit and the request
 * type; window and applyArrayPaging use them to pick elements. The createPagingInfo overloads then
 * feed writePagingInfo, which computes offsets, page count and previous/next links. It builds the
 * links from the request URL, its other query parameters re-encoded. Events found while writing
 * are stored in a process-wide atomic, read back through getHttpResponse.
 */
#include "Command/Query/Paging.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/UUID.h>

#include "Command/Query/QueryText.h"
#include "Command/RequestBase.h"
#include "Command/ResponseObject.h"
#include "Command/UrlPath.h"
#include "Logging/Log.h"

namespace Zuno {
namespace Command {

namespace {

// A diagnostic value only; atomic because every service's data thread may write it.
std::atomic<Paging::EventId> lastEvent{Paging::EVENT_NONE};

// The remainder in 0 .. divisor - 1 (divisor > 0).
std::int64_t modulo(std::int64_t value, std::int64_t divisor)
{
  // C++ % keeps the sign of the dividend, so this shifts it up: modulo(-3, 4) is -3 + 4 = 1.
  const std::int64_t remainder = value % divisor;
  return remainder < 0 ? remainder + divisor : remainder;
}

// A query text in which the name or value of a parameter reads back unchanged: what would end
// or split a parameter, start an escape, or is no plain visible ASCII character is escaped.
std::string encoded(const std::string& text)
{
  static const char* const HEX = "0123456789ABCDEF";
  std::string result;
  result.reserve(text.size());
  for (const char c : text)
  {
    const auto byte = static_cast<unsigned char>(c);
    // Example: "a b&c" becomes "a%20b%26c"; bytes up to space, from DEL upward, and the listed
    // separators are written as %XX.
    if (byte <= 0x20 || byte >= 0x7F || std::string("%&=#+;?").find(c) != std::string::npos)
    {
      result += '%';
      result += HEX[byte >> 4];
      result += HEX[byte & 0x0F];
    }
    else
    {
      result += c;
    }
  }
  return result;
}

// "&name=value" for every query parameter but the paging ones, encoded so that the link
// reads back as the same parameters.
std::string queryRest(const RequestBase& request)
{
  std::string rest;
  for (const auto& parameter : request.getUri().getQueryParameters())
  {
    // The paging parameters are dropped here because each link writes its own limit and offset in
    // front.
    if (parameter.first == UrlPath::QUERY_PAGING_OFFSET || parameter.first == UrlPath::QUERY_PAGING_LIMIT)
    {
      continue;
    }
    rest += "&" + encoded(parameter.first) + "=" + encoded(parameter.second);
  }
  return rest;
}

}  // namespace

Paging::Paging(const std::string& offset, const std::string& limit)
{
  bool offsetGiven = false;
  bool limitGiven = false;
  bool clamped = false;
  // With offset empty the else branch handles limit: both empty is invalid, a lone limit keeps
  // offset 0.
  if (!offset.empty())
  {
    Poco::UUID uuid;
    // A UUID offset skips integer parsing and leaves validity as it is; it is matched against
    // element ids in window.
    if (uuid.tryParse(offset))
    {
      m_uuidOffset = offset;
      m_type = PAGING_TYPE_UUID;
      offsetGiven = true;
    }
    else
    {
      // A text that is neither a UUID nor an integer makes the paging invalid.
      offsetGiven = parseInteger(offset, m_numberOffset);
      setValid(offsetGiven);
    }
  }
  else if (limit.empty())
  {
    setValid(false);
    return;
  }

  if (limit.empty())
  {
    // Only an offset was given, so the limit defaults to 25.
    m_limit = PAGING_LIMIT_DEFAULT;
  }
  else
  {
    limitGiven = parseInteger(limit, m_limit);
    if (!limitGiven)
    {
      setValid(false);
    }
    else if (m_limit == 0)
    {
      // Limit 0 is its own type, which answers only the total, and does not count as a given limit
      // for the request type.
      m_type = PAGING_TYPE_LIMIT_ZERO;
      limitGiven = false;
    }
    else if (m_limit > PAGING_LIMIT_MAX || m_limit < -static_cast<std::int32_t>(PAGING_LIMIT_MAX))
    {
      ZUNO_LOG_WARNING << "Reset paging limit to maximum allowed value (" << PAGING_LIMIT_MAX << ")" << '\n';
      // Example: "250" becomes 100 and "-250" becomes -100; the sign survives because a negative
      // limit pages backwards.
      m_limit = m_limit > 0 ? PAGING_LIMIT_MAX : -static_cast<std::int32_t>(PAGING_LIMIT_MAX);
      clamped = true;
    }
  }
  updatePagingRequestType(clamped, offsetGiven, limitGiven);
}

Paging::Paging(std::int32_t offset, std::int32_t limit) : m_numberOffset(offset), m_limit(limit)
{
}

Paging::~Paging() = default;

Paging Paging::createDefaultPaging()
{
  return Paging(0, PAGING_LIMIT_DEFAULT);
}

void Paging::updatePagingRequestType(bool clamped, bool offsetGiven, bool limitGiven)
{
  // Clamping wins over every other case, so a clamped limit with an offset still reports
  // REQUEST_LIMIT_CLAMPED.
  if (clamped)
  {
    m_pagingRequestType = REQUEST_LIMIT_CLAMPED;
  }
  else if (offsetGiven && limitGiven)
  {
    m_pagingRequestType = REQUEST_OFFSET_AND_LIMIT;
  }
  else if (offsetGiven)
  {
    m_pagingRequestType = REQUEST_OFFSET_ONLY;
  }
  else if (limitGiven)
  {
    m_pagingRequestType = REQUEST_LIMIT_ONLY;
  }
  else
  {
    m_pagingRequestType = REQUEST_NONE;
  }
}

Paging::Window Paging::window(std::size_t size, const std::function<std::string(std::size_t)>& idOf) const
{
  // 64-bit throughout: offsets and limits are 32-bit values from the client.
  const auto n = static_cast<std::int64_t>(size);
  std::int64_t start = 0;
  switch (m_type)
  {
  case PAGING_TYPE_LIMIT_ZERO:
    return Window{0, 0};
  case PAGING_TYPE_UUID:
    for (std::size_t i = 0; i < size; ++i)
    {
      // Linear search for the first element whose id text equals the offset; no match keeps start
      // at 0.
      if (idOf(i) == m_uuidOffset)
      {
        start = static_cast<std::int64_t>(i);
        break;
      }
    }
    break;
  case PAGING_TYPE_NUMBER:
    // A negative offset counts from the end: size 10 and offset -3 give start 7; offset 10 or -11
    // give an empty window.
    start = m_numberOffset < 0 ? n + m_numberOffset : m_numberOffset;
    if (start < 0 || start >= n)
    {
      return Window{0, 0};
    }
    break;
  default:
    // Only a type outside the three known ones reaches this, and it answers the whole list.
    return Window{0, size};
  }
  std::int64_t count = 0;
  if (m_limit >= 0)
  {
    // Example: size 10, start 7, limit 5 gives count min(5, 3) = 3, elements 7 to 9.
    count = std::min<std::int64_t>(m_limit, n - start);
  }
  else
  {
    // The window ends at start: start 7 and limit -3 give elements 5, 6, 7; start 1 and limit -5
    // give the 2 elements 0 and 1.
    const std::int64_t wanted = -static_cast<std::int64_t>(m_limit);
    count = start + 1;
    if (wanted < count)
    {
      start = start + 1 - wanted;
      count = wanted;
    }
    else
    {
      start = 0;
    }
  }
  return Window{static_cast<std::int32_t>(start), static_cast<std::size_t>(count)};
}

std::int32_t Paging::applyArrayPaging(Poco::JSON::Array& array) const
{
  if (array.size() == 0 || !isValid())
  {
    return 0;
  }
  // Non-object elements get an empty id, so they can never match a UUID offset.
  const Window cut = window(array.size(), [&array](std::size_t i) {
    Poco::JSON::Object::Ptr object = array.getObject(static_cast<unsigned int>(i));
    return object.isNull() ? std::string() : idTextOf(*object);
  });
  if (cut.count < array.size())
  {
    // The kept range is copied out first because clear() drops the elements the iterators point
    // into; an empty window clears the array.
    const std::vector<Poco::Dynamic::Var> kept(array.begin() + cut.start, array.begin() + cut.start + cut.count);
    array.clear();
    for (const auto& element : kept)
    {
      array.add(element);
    }
  }
  // Example: the window 5..7 of a ten-element array leaves three elements and returns 5.
  return cut.start;
}

void Paging::createPagingInfo(const RequestBase& request, PagingType type, const std::string& offsetId,
                              std::int32_t offset, std::int32_t limit, std::uint32_t total, Poco::JSON::Object& paging)
{
  // The given offset serves both as the reported offset and as the anchor the links are made from.
  writePagingInfo(request, type, offsetId, offset, offset, limit, total, paging);
}

void Paging::createPagingInfo(const RequestBase& request, const std::string& offsetId, const Window& cut,
                              std::uint32_t total, Poco::JSON::Object& paging) const
{
  if (cut.count == 0)
  {
    // Nothing answered: an offset outside the list is reported as asked for.
    const std::int32_t offset = m_type == PAGING_TYPE_NUMBER ? m_numberOffset : cut.start;
    writePagingInfo(request, m_type, offsetId, offset, offset, m_limit, total, paging);
    return;
  }
  // A negative limit's offset names the last element of its window: the links are made from
  // this window's last element, so that they lead to the windows right beside it.
  const std::int64_t anchor = m_limit < 0 ? cut.start + static_cast<std::int64_t>(cut.count) - 1 : cut.start;
  // Example: window 5..7 under limit -3 reports offset 5 and builds the links from anchor 7.
  writePagingInfo(request, m_type, offsetId, cut.start, anchor, m_limit, total, paging);
}

void Paging::writePagingInfo(const RequestBase& request, PagingType type, const std::string& offsetId,
                             std::int32_t offset, std::int64_t anchor, std::int32_t limit, std::uint32_t total,
                             Poco::JSON::Object& paging)
{
  // A zero limit answers only the total: no offset, limit, pages or links.
  if (type == PAGING_TYPE_LIMIT_ZERO)
  {
    paging.set(ResponseObject::FIELD_PAGING_TOTAL, total);
    return;
  }
  if (type != PAGING_TYPE_UUID && type != PAGING_TYPE_NUMBER)
  {
    return;
  }
  if (!offsetId.empty())
  {
    paging.set(ResponseObject::FIELD_PAGING_OFFSET_ID, offsetId);
  }
  paging.set(ResponseObject::FIELD_PAGING_OFFSET, offset);
  paging.set(ResponseObject::FIELD_PAGING_LIMIT, limit);

  // 64-bit throughout, so that no offset a client may send wraps.
  const std::int64_t o = anchor;
  const std::int64_t l = limit;
  const std::int64_t t = total;
  std::int64_t previous = 0;
  bool hasNext = false;
  // Example: o = 0, l = 25, t = 60 gives previous 0 and next true, since 25 <= 59; previous equals
  // o, so only a next link is made.
  if (o >= 0 && l >= 0)
  {
    previous = std::max<std::int64_t>(o - l, 0);
    hasNext = o + l <= t - 1;
  }
  else if (o >= 0)
  {
    previous = std::min<std::int64_t>(o - l, t - 1);
    hasNext = o + l >= 0;
  }
  else if (l >= 0)
  {
    previous = std::max<std::int64_t>(o - l, -t);
    hasNext = o + l < 0;
  }
  else
  {
    previous = std::min<std::int64_t>(o - l, -1);
    hasNext = o + l >= -t;
  }
  bool hasPrevious = true;
  // The anchor must lie in -t .. t - 1; outside it both links are dropped and the event is
  // recorded.
  if (o < -t || o > t - 1)
  {
    ZUNO_LOG_ERROR << "Paging offset value " << o << " outside of range. (" << -t << "..." << t - 1 << ")" << '\n';
    setHttpResponse(EVENT_OFFSET_OUTSIDE);
    hasPrevious = false;
    hasNext = false;
  }
  // This check runs second, so when an anchor is both outside and below -1 the stored event is
  // EVENT_OFFSET_BELOW_MINUS_ONE.
  if (o < -1)
  {
    ZUNO_LOG_ERROR << "Paging offset value is less than -1: " << o << '\n';
    hasPrevious = false;
    hasNext = false;
    setHttpResponse(EVENT_OFFSET_BELOW_MINUS_ONE);
  }
  // The previous window would start where this one does, so no previous link is written.
  if (previous == o)
  {
    hasPrevious = false;
  }

  std::uint64_t totalPages = 1;
  // Only reachable through the static overload; the page count stays 1.
  if (l == 0)
  {
    ZUNO_LOG_ERROR << "Cannot apply paging for a limit value of " << l << '\n';
  }
  else
  {
    const std::int64_t size = l < 0 ? -l : l;
    // totalPages starts as ceil(total / |limit|), for example 60 elements at limit 25 give 3.
    totalPages = static_cast<std::uint64_t>(std::ceil(static_cast<double>(t) / static_cast<double>(size)));
    if (hasPrevious || hasNext)
    {
      // Where the window starts, counted in the direction of paging: a grid shifted by it
      // begins with a partial page.
      const std::int64_t position = o >= 0 ? (l >= 0 ? o : t - 1 - o) : (l >= 0 ? t + o : -o - 1);
      const std::int64_t r = modulo(position, size);
      const std::int64_t r2 = modulo(t - r, size);
      // Example: t = 10, size 4, o = 1 gives r = 1 and r2 = 9 mod 4 = 1, so the pages [0], [1..4],
      // [5..8], [9] make 4 rather than 3.
      if (r > 0 && r2 > 0 && r + r2 <= size)
      {
        ++totalPages;
      }
    }
  }

  paging.set(ResponseObject::FIELD_PAGING_TOTAL, total);
  paging.set(ResponseObject::FIELD_PAGING_TOTAL_PAGES, static_cast<Poco::UInt64>(totalPages));

  const UrlPath& path = request.getUrlPath();
  // Links are relative paths of service and resource, with no host.
  std::string base = "/" + path.getService();
  if (!path.getResource().empty())
  {
    base += "/" + path.getResource();
  }
  const std::string rest = queryRest(request);
  // Each link repeats this block's limit, sign included, so a backwards paging stays backwards.
  const std::string head = base + "?" + UrlPath::QUERY_PAGING_LIMIT + "=" + std::to_string(l) + "&" +
                           UrlPath::QUERY_PAGING_OFFSET + "=";
  if (hasPrevious)
  {
    paging.set(ResponseObject::FIELD_PAGING_PREVIOUS, head + std::to_string(previous) + rest);
  }
  if (hasNext)
  {
    // The next window's anchor is o + l: forward for a positive limit, towards the first element
    // for a negative one.
    paging.set(ResponseObject::FIELD_PAGING_NEXT, head + std::to_string(o + l) + rest);
  }
}

Paging::EventId Paging::getHttpResponse() const
{
  // Returns the last event of any paging block in the process, not only of this object.
  return lastEvent.load();
}

void Paging::setHttpResponse(EventId event)
{
  // The store only overwrites; nothing here resets the value to EVENT_NONE.
  lastEvent.store(event);
  ZUNO_LOG_DEBUG << "Paging::setHttpResponse - " << static_cast<std::uint32_t>(event) << '\n';
}

}  // namespace Command
}  // namespace Zuno
