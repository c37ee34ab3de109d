#include "Websocket/WebsocketDataObjectSplitter.h"

#include "Websocket/NewlineSplitStrategy.h"

namespace Zuno {
namespace Net {

namespace {
const std::string SPLIT_DELIMITER("\n");
}

WebsocketDataObjectSplitter::WebsocketDataObjectSplitter() : m_strategy(new NewlineSplitStrategy()) {}

WebsocketDataObjectSplitter::~WebsocketDataObjectSplitter() = default;

void WebsocketDataObjectSplitter::onDataBlockAvailable(const WebsocketDataEventPayload& payload)
{
  std::vector<std::string> pieces;
  if (!splitJsonDataObjectString(payload.data, pieces))
  {
    // A text without a message (an empty one) is handed on as it is, to be answered like any
    // message that cannot be read.
    dataAvailableEvent.notify(this, payload);
    return;
  }
  for (std::string& piece : pieces)
  {
    const WebsocketDataEventPayload message{payload.websocket, payload.reason, std::move(piece), payload.flags};
    dataAvailableEvent.notify(this, message);
  }
}

bool WebsocketDataObjectSplitter::splitJsonDataObjectString(const std::string& text,
                                                            std::vector<std::string>& pieces) const
{
  return m_strategy->splitJsonDataObjectString(text, pieces);
}

const std::string& WebsocketDataObjectSplitter::GetSplitDelemiter()
{
  return SPLIT_DELIMITER;
}

}  // namespace Net
}  // namespace Zuno
