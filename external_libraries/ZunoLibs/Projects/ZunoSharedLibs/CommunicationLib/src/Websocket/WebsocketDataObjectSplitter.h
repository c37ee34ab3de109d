#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Websocket/ISplitStrategy.h"
#include "Websocket/IWebsocketDataEventDispatcher.h"

namespace Zuno {
namespace Net {

/// Sits between the WebSocket connection manager and the request processing: a client may
/// send several JSON messages in one text, one per line; each received text is cut into single
/// message texts (newline strategy) and this object's dataAvailableEvent is raised once per
/// piece, with the other payload fields unchanged; a text with no piece (an empty text) is
/// raised once as it is. Nothing is kept between two texts.
///
/// Threads: onDataBlockAvailable runs on the connection manager's worker thread; the
/// subscribers of dataAvailableEvent run on that same thread, with no lock of this object held
/// (it has none).
class WebsocketDataObjectSplitter : public IWebsocketDataEventDispatcher
{
public:
  WebsocketDataObjectSplitter();
  ~WebsocketDataObjectSplitter() override;

  WebsocketDataObjectSplitter(const WebsocketDataObjectSplitter&) = delete;
  WebsocketDataObjectSplitter& operator=(const WebsocketDataObjectSplitter&) = delete;

  /// The delegate for the connection manager's dataAvailableEvent.
  void onDataBlockAvailable(const WebsocketDataEventPayload& payload);

  bool splitJsonDataObjectString(const std::string& text, std::vector<std::string>& pieces) const;

  /// The declared message delimiter, a line feed (the strategies cut by their own rule).
  static const std::string& GetSplitDelemiter();

private:
  std::unique_ptr<ISplitStrategy> m_strategy;
};

}  // namespace Net
}  // namespace Zuno
