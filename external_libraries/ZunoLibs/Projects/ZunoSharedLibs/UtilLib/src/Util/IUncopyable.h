#pragma once

namespace Zuno {
namespace Util {

/// Base of objects that must not be copied (messages and workers of a data thread).
class IUncopyable
{
public:
  IUncopyable() = default;
  IUncopyable(const IUncopyable&) = delete;
  IUncopyable& operator=(const IUncopyable&) = delete;
  virtual ~IUncopyable() = default;
};

}  // namespace Util
}  // namespace Zuno
