#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zuno {
namespace Command {

/// Whether a text is one of a list of search values, decided in one pass over the text however
/// many values the list holds. A value is literal text in which only "%" (or its encoded form
/// "%25") has a meaning: a run of them stands for any run of characters, line breaks included.
/// A value covers the whole text; the empty text matches no value.
///
/// Equal values count once. Values without a wildcard are looked up in a sorted set. A value
/// with wildcards is its literal pieces P0 % P1 % ... % Pk: it matches a text that starts with P0,
/// ends with Pk and holds P1 .. Pk-1 in this order between them, none overlapping another. Taking
/// each middle piece at its earliest place after the one before leaves the most room for the
/// rest, so the first occurrences decide and no place is ever tried twice. The values share:
/// - one Aho-Corasick automaton over their distinct pieces, run once over the text: it tells
///   where each middle piece occurs (at its end), whether the text so far is a first piece, and
///   at the end which pieces the text ends with;
/// - a trie over the values' sequences of pieces, first pieces below its root and middle pieces
///   deeper, each node with the last pieces of the values whose sequence ends there. A node is
///   reached where the earliest placing of its sequence ends: its child of piece p at the end of
///   the first occurrence of p that starts at or after that place.
/// At an occurrence of p the matcher looks either at the trie's nodes of p or at the nodes
/// reached since p's last occurrence, whichever are fewer, and at the end likewise for each piece
/// the text ends with; a node reached costs nothing for the children it has. So a text costs one
/// pass and its occurrences of middle pieces, each no more than the fewer of those nodes, however
/// many values the list holds (without middle pieces only the text's first and last bytes are
/// read). What a matcher keeps is linear in the bytes of its distinct pieces.
///
/// Immutable after construction. match() takes no lock and may run on any thread, also on many
/// at once: what it notes on its way is in a scratch of the calling thread's own, which grows to
/// the largest matcher the thread has run and is left clean after each text.
class WildcardMatcher
{
public:
  /// Empty values are left out; no value matches nothing.
  explicit WildcardMatcher(const std::vector<std::string>& values = {});

  /// Whether one of the values covers the whole text, which must not be empty.
  bool match(const std::string& text) const;
  /// Whether one of the values holds a wildcard.
  bool hasWildcard() const { return !m_nodePiece.empty(); }
  /// Whether it was given no value (but empty ones).
  bool empty() const { return m_plainValues.empty() && !hasWildcard(); }
  /// The values without a wildcard, sorted and distinct.
  const std::vector<std::string>& plainValues() const { return m_plainValues; }

  /// The literal pieces of a value between its runs of wildcards, one more than there are runs:
  /// "a%25%b" gives "a" and "b", "%" two empty pieces. "%25" is one wildcard, not "%" followed by
  /// the text "25".
  static std::vector<std::string> literalPieces(const std::string& value);

private:
  using Index = std::int32_t;
  static constexpr Index NONE = -1;
  /// A place in a text: the number of bytes before it.
  using Place = std::size_t;
  static constexpr Place NOWHERE = std::numeric_limits<Place>::max();
  static constexpr Index ROOT = 0;
  /// The piece of no bytes: the first piece of a value that starts with a wildcard, the last of
  /// one that ends with a wildcard. It has no state in the automaton.
  static constexpr Index EMPTY_PIECE = 0;
  struct Scratch;

  bool matchWildcards(const std::string& text, Scratch& scratch) const;
  /// Notes that the node is reached at the place; true when that matches a value already (one
  /// that ends with a wildcard).
  bool reach(Scratch& scratch, Index node, Place place) const;
  /// Reaches the children of piece p that wait for this occurrence of it; true on a match.
  bool occurs(Scratch& scratch, Index piece, Place start, Place end) const;
  /// Whether a node reached at or before the place has a value that ends with the piece.
  bool endsWith(const Scratch& scratch, Index piece, Place latest) const;
  /// The state of the automaton after the byte, following failure links (never NONE).
  Index next(Index state, unsigned char byte) const;
  /// The state the byte leads to from state directly; NONE when there is no such edge.
  Index child(Index state, unsigned char byte) const;

  /// The trie's ranges, from its nodes and their (node, last piece) pairs, sorted and distinct.
  void layOutTrie(const std::vector<std::pair<Index, Index>>& lasts);
  /// The automaton over the pieces but the empty one; middle tells which are middle pieces.
  void buildAutomaton(const std::vector<std::string_view>& pieces, const std::vector<bool>& middle);

  /// The values without a wildcard, sorted and distinct.
  std::vector<std::string> m_plainValues;

  /// The length of the longest piece; per piece, its length and the trie node whose first piece
  /// it is (NONE for none).
  std::size_t m_longestPiece = 0;
  std::vector<Index> m_pieceLength;
  std::vector<Index> m_firstNode;

  /// The trie without its root: m_nodePiece is the piece a node is reached by, m_parent its
  /// parent (NONE for the root's children). A node's children are m_children[m_childBegin[n] ..
  /// m_childBegin[n + 1]) and its last pieces m_lastPieces[m_lastBegin[n] .. m_lastBegin[n + 1]),
  /// both sorted by piece.
  std::vector<Index> m_nodePiece;
  std::vector<Index> m_parent;
  std::vector<Index> m_childBegin;
  std::vector<Index> m_children;
  std::vector<Index> m_lastBegin;
  std::vector<Index> m_lastPieces;
  /// The same by piece: the nodes reached by the middle piece p are m_nodesOf[m_nodesOfBegin[p]
  /// .. m_nodesOfBegin[p + 1]), the nodes with last piece p m_endingIn[m_endingInBegin[p] ..
  /// m_endingInBegin[p + 1]).
  std::vector<Index> m_nodesOfBegin;
  std::vector<Index> m_nodesOf;
  std::vector<Index> m_endingInBegin;
  std::vector<Index> m_endingIn;

  /// The automaton over the non-empty pieces, state ROOT its root. A state's edges are
  /// m_edgeByte / m_edgeTarget [m_edgeBegin[s] .. m_edgeBegin[s + 1]), sorted by byte; the root's
  /// are also in m_rootNext (ROOT where there is none), which most steps end at.
  std::vector<Index> m_edgeBegin;
  std::vector<unsigned char> m_edgeByte;
  std::vector<Index> m_edgeTarget;
  std::vector<Index> m_rootNext;
  /// Per state: its failure link (the longest proper suffix that is a state), the piece it is
  /// the end of (NONE for none), and the nearest state of the chain of failure links, itself
  /// included, that is the end of a middle piece (NONE for none).
  std::vector<Index> m_fail;
  std::vector<Index> m_statePiece;
  std::vector<Index> m_middleOutput;
};

}  // namespace Command
}  // namespace Zuno
