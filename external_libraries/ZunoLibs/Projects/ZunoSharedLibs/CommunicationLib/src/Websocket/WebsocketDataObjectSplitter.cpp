/*
 * Cuts each received text into pieces with the split strategy the object owns, and raises
 * dataAvailableEvent once per piece, with the payload's other fields unchanged.
 * onDataBlockAvailable walks a whole text at once, from the first piece through each piece's next
 * position. firstPiece and nextPiece let a caller take the same walk one piece at a time, handing
 * each piece on with handOn. A text in which the strategy finds no piece is passed on whole, once.
 */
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
  Piece piece = firstPiece(payload.data);
  // A do-while, so the first piece is always handed on, even when firstPiece found none and gave
  // the whole text; an empty text still raises the event once.
  do
  {
    // A piece's bytes are [begin, end); its next field is only where the search for the following
    // piece starts.
    handOn(WebsocketDataEventPayload{payload.websocket, payload.reason,
                                     payload.data.substr(piece.begin, piece.end - piece.begin), payload.flags});
  } while (nextPiece(payload.data, piece.next, piece));
}

WebsocketDataObjectSplitter::Piece WebsocketDataObjectSplitter::firstPiece(const std::string& text) const
{
  Piece piece{0, 0, 0};
  if (!m_strategy->findPiece(text, 0, piece))
  {
    // A text without a message is handed on as it is, to be answered like any message that
    // cannot be read.
    piece = Piece{0, text.size(), text.size()};
  }
  return piece;
}

bool WebsocketDataObjectSplitter::nextPiece(const std::string& text, std::size_t position, Piece& piece) const
{
  return m_strategy->findPiece(text, position, piece);
}

void WebsocketDataObjectSplitter::handOn(const WebsocketDataEventPayload& piece)
{
  dataAvailableEvent.notify(this, piece);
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
