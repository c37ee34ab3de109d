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
/// piece, in order, with the other payload fields unchanged; a text with no piece (an empty
/// text) is raised once as it is. Nothing is kept between two texts.
///
/// Two ways in: onDataBlockAvailable raises every piece of a text at once (a delegate of a
/// manager's dataAvailableEvent); a manager the splitter is given to
/// (WebsocketConnectionManager::addDataSplitter) cuts a text a piece at a time, as the piece's
/// turn comes (firstPiece, nextPiece), and raises each with handOn, so that a text of many
/// requests holds the other connections back by one request only.
///
/// Threads: onDataBlockAvailable and handOn run on the connection manager's worker thread; the
/// subscribers of dataAvailableEvent run on that same thread, with no lock of this object held
/// (it has none). firstPiece and nextPiece keep no state: any thread.
class WebsocketDataObjectSplitter : public IWebsocketDataEventDispatcher
{
public:
  using Piece = ISplitStrategy::Piece;

  WebsocketDataObjectSplitter();
  ~WebsocketDataObjectSplitter() override;

  WebsocketDataObjectSplitter(const WebsocketDataObjectSplitter&) = delete;
  WebsocketDataObjectSplitter& operator=(const WebsocketDataObjectSplitter&) = delete;

  /// The delegate for the connection manager's dataAvailableEvent.
  void onDataBlockAvailable(const WebsocketDataEventPayload& payload);

  /// The first piece of a received text; a text without one (an empty text) is one piece, all
  /// of it.
  Piece firstPiece(const std::string& text) const;
  /// The piece after the one that ended at position (a piece's next); false when none is left.
  bool nextPiece(const std::string& text, std::size_t position, Piece& piece) const;
  /// Raises dataAvailableEvent with one piece: its data holds the piece's bytes.
  void handOn(const WebsocketDataEventPayload& piece);

  bool splitJsonDataObjectString(const std::string& text, std::vector<std::string>& pieces) const;

  /// The declared message delimiter, a line feed (the strategies cut by their own rule).
  static const std::string& GetSplitDelemiter();

private:
  std::unique_ptr<ISplitStrategy> m_strategy;
};

}  // namespace Net
}  // namespace Zuno
