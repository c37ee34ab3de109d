#pragma once
// Declarations of Poco's JSON classes, for headers that only pass them by reference or pointer.

namespace Poco {
namespace JSON {
class Array;
class Object;
}  // namespace JSON
}  // namespace Poco
