/*
 * Keeps m_selective beside the channel list so that takes can answer without asking each channel:
 * addChannel appends to both, removeChannel erases both at the same index, and log hands each
 * message to every channel in order under the exclusive lock.
 */
#include "Logging/CompoundLogChannel.h"

#include <algorithm>

#include <Poco/Exception.h>

#include "Logging/SelectiveChannel.h"

namespace Logging {

CompoundLogChannel::~CompoundLogChannel() = default;

void CompoundLogChannel::addChannel(Poco::AutoPtr<Poco::Channel> channel)
{
  qev::WriterLock lock(m_mutex);
  m_selective.push_back(dynamic_cast<const SelectiveChannel*>(channel.get()));
  push_back(channel);
}

void CompoundLogChannel::removeChannel(Poco::AutoPtr<Poco::Channel> channel)
{
  // Declared before the lock, so the removed channel is released only after the lock has been let
  // go.
  Poco::AutoPtr<Poco::Channel> removed;
  qev::WriterLock lock(m_mutex);
  const auto found = std::find_if(begin(), end(), [&](const Poco::AutoPtr<Poco::Channel>& c) { return c.get() == channel.get(); });
  if (found != end())
  {
    if (m_selective.size() == size())
    {
      // Erased at the same offset so each entry stays beside its channel; when the sizes already
      // differ, nothing lines up and takes answers true.
      m_selective.erase(m_selective.begin() + (found - begin()));
    }
    removed = *found;
    erase(found);
  }
}

void CompoundLogChannel::log(const Poco::Message& message)
{
  qev::WriterLock lock(m_mutex);
  for (auto& channel : *this)
  {
    if (channel.isNull())
    {
      throw Poco::NullPointerException();
    }
    channel->log(message);
  }
}

bool CompoundLogChannel::takes(Poco::Message::Priority priority) const
{
  qev::ReaderLock lock(m_mutex);
  if (m_selective.size() != size())
  {
    return true;  // the list was changed behind addChannel's back: every line is built
  }
  return std::any_of(m_selective.begin(), m_selective.end(),
                     [priority](const SelectiveChannel* channel) { return channel == nullptr || channel->takes(priority); });
}

}  // namespace Logging
