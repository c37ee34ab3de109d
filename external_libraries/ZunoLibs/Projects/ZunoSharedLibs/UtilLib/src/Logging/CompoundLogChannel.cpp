#include "Logging/CompoundLogChannel.h"

#include <algorithm>

#include <Poco/Exception.h>

namespace Logging {

CompoundLogChannel::~CompoundLogChannel() = default;

void CompoundLogChannel::addChannel(Poco::AutoPtr<Poco::Channel> channel)
{
  Poco::FastMutex::ScopedLock lock(m_mutex);
  push_back(channel);
}

void CompoundLogChannel::removeChannel(Poco::AutoPtr<Poco::Channel> channel)
{
  Poco::AutoPtr<Poco::Channel> removed;
  Poco::FastMutex::ScopedLock lock(m_mutex);
  const auto found = std::find_if(begin(), end(), [&](const Poco::AutoPtr<Poco::Channel>& c) { return c.get() == channel.get(); });
  if (found != end())
  {
    removed = *found;
    erase(found);
  }
}

void CompoundLogChannel::log(const Poco::Message& message)
{
  Poco::FastMutex::ScopedLock lock(m_mutex);
  for (auto& channel : *this)
  {
    if (channel.isNull())
    {
      throw Poco::NullPointerException();
    }
    channel->log(message);
  }
}

}  // namespace Logging
