#pragma once

#include <cstdint>

namespace Zuno {
namespace DataLayer {

/// Where the values of one JSON write go.
struct JSONProcessingContext
{
  enum Enum : std::uint32_t
  {
    /// A client's update of an existing object: handed to the data handler.
    InputUserToMapper = 0,
    /// A client's creation: written into the store, then the data handler is told.
    InputUserToDB = 1,
    /// The application's own write, into the store. Null removes a value, a single value is
    /// appended to an array, and references given as database ids are resolved.
    InputIPC = 2,
    /// A prospective client update, only shown to the data handler's mapper cache.
    InputUserToMapperCache = 3
  };
};

}  // namespace DataLayer
}  // namespace Zuno
