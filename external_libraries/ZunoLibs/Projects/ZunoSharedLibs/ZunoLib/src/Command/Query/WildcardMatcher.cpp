#include "Command/Query/WildcardMatcher.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "Command/UrlPath.h"

namespace Zuno {
namespace Command {

namespace {

// The length of the wildcard at the position, 0 for none. The longer form first: "%25" is one
// wildcard, not "%" followed by the text "25".
std::size_t wildcardAt(const std::string& value, std::size_t position)
{
  if (value[position] != UrlPath::QUERY_WILDCARD.front())
  {
    return 0;
  }
  return value.compare(position, UrlPath::QUERY_WILDCARD_HTML.size(), UrlPath::QUERY_WILDCARD_HTML) == 0
           ? UrlPath::QUERY_WILDCARD_HTML.size()
           : UrlPath::QUERY_WILDCARD.size();
}

// The literal pieces of the value between its runs of wildcards, as views of it.
void splitAtWildcards(const std::string& value, std::vector<std::string_view>& pieces)
{
  pieces.clear();
  std::size_t begin = 0;
  for (std::size_t position = 0; position < value.size();)
  {
    const std::size_t run = wildcardAt(value, position);
    if (run == 0)
    {
      ++position;
      continue;
    }
    pieces.emplace_back(value.data() + begin, position - begin);
    for (std::size_t length = run; length != 0; length = wildcardAt(value, position))
    {
      position += length;
    }
    begin = position;
  }
  pieces.emplace_back(value.data() + begin, value.size() - begin);
}

// The items in ranges by their keys (below keys), each range in the order of the items:
// grouped[begin[k] .. begin[k + 1]) holds the items of key k.
template <typename Item, typename Key>
std::vector<Item> groupBy(const std::vector<Item>& items, std::size_t keys, const Key& key, std::vector<std::int32_t>& begin)
{
  begin.assign(keys + 1, 0);
  for (const Item& item : items)
  {
    ++begin[static_cast<std::size_t>(key(item)) + 1];
  }
  std::partial_sum(begin.begin(), begin.end(), begin.begin());
  std::vector<std::int32_t> next(begin.begin(), begin.end() - 1);
  std::vector<Item> grouped(items.size());
  for (const Item& item : items)
  {
    grouped[static_cast<std::size_t>(next[static_cast<std::size_t>(key(item))]++)] = item;
  }
  return grouped;
}

}  // namespace

/// What one text's matching notes, kept by each thread for the next text, so that a text costs
/// no allocation once the thread has met a matcher as large. Only the entries a text touched are
/// reset after it.
struct WildcardMatcher::Scratch
{
  /// Per node: the place it was reached at (NOWHERE: not reached).
  std::vector<Place> reachedAt;
  /// The nodes reached, in the order of their places.
  std::vector<Index> reached;
  /// Per piece: how many of the nodes reached have been looked at for a child of the piece; the
  /// pieces whose count is not 0.
  std::vector<std::size_t> lookedAt;
  std::vector<Index> looking;

  // Room for every node and piece, so that matching cannot fail half-way and leave the scratch
  // unclean.
  void prepare(std::size_t nodes, std::size_t pieces)
  {
    if (reachedAt.size() < nodes)
    {
      reachedAt.resize(nodes, NOWHERE);
    }
    if (lookedAt.size() < pieces)
    {
      lookedAt.resize(pieces, 0);
    }
    reached.reserve(nodes);
    looking.reserve(pieces);
  }

  void clear()
  {
    for (const Index node : reached)
    {
      reachedAt[node] = NOWHERE;
    }
    for (const Index piece : looking)
    {
      lookedAt[piece] = 0;
    }
    reached.clear();
    looking.clear();
  }
};

WildcardMatcher::WildcardMatcher(const std::vector<std::string>& values)
{
  // The pieces (views of the values) and the trie, its nodes numbered as they come; a node's
  // key in childOf is its parent's number (NONE + 1 for the root's children) and its piece. Equal
  // values meet the same pieces and nodes, and their pairs of node and last piece are made one.
  std::vector<std::string_view> pieces{std::string_view()};
  std::vector<bool> middle{false};
  std::unordered_map<std::string_view, Index> pieceIds{{pieces.front(), EMPTY_PIECE}};
  std::unordered_map<std::uint64_t, Index> childOf;
  pieceIds.reserve(values.size());
  childOf.reserve(values.size());
  std::vector<std::pair<Index, Index>> lasts;  // node, last piece
  std::vector<std::string_view> literal;
  for (const std::string& value : values)
  {
    splitAtWildcards(value, literal);
    if (literal.size() == 1)
    {
      if (!value.empty())
      {
        m_plainValues.push_back(value);
      }
      continue;
    }
    Index node = NONE;
    for (std::size_t i = 0; i < literal.size(); ++i)
    {
      const Index piece = pieceIds.try_emplace(literal[i], static_cast<Index>(pieces.size())).first->second;
      if (piece == static_cast<Index>(pieces.size()))
      {
        pieces.push_back(literal[i]);
        middle.push_back(false);
      }
      if (i + 1 == literal.size())
      {
        lasts.emplace_back(node, piece);
        break;
      }
      middle[piece] = middle[piece] || i > 0;
      const std::uint64_t key = static_cast<std::uint64_t>(node + 1) << 32 | static_cast<std::uint32_t>(piece);
      const auto known = childOf.try_emplace(key, static_cast<Index>(m_nodePiece.size()));
      if (known.second)
      {
        m_nodePiece.push_back(piece);
        m_parent.push_back(node);
      }
      node = known.first->second;
    }
  }
  // A search keeps its matcher as long as its subscription lasts: no room is kept beyond what
  // the matcher holds.
  std::sort(m_plainValues.begin(), m_plainValues.end());
  m_plainValues.erase(std::unique(m_plainValues.begin(), m_plainValues.end()), m_plainValues.end());
  m_plainValues.shrink_to_fit();
  if (m_nodePiece.empty())
  {
    return;
  }
  m_nodePiece.shrink_to_fit();
  m_parent.shrink_to_fit();
  m_pieceLength.reserve(pieces.size());
  for (const std::string_view piece : pieces)
  {
    m_pieceLength.push_back(static_cast<Index>(piece.size()));
    m_longestPiece = std::max(m_longestPiece, piece.size());
  }
  std::sort(lasts.begin(), lasts.end());
  lasts.erase(std::unique(lasts.begin(), lasts.end()), lasts.end());
  layOutTrie(lasts);
  buildAutomaton(pieces, middle);
}

std::vector<std::string> WildcardMatcher::literalPieces(const std::string& value)
{
  std::vector<std::string_view> views;
  splitAtWildcards(value, views);
  return std::vector<std::string>(views.begin(), views.end());
}

void WildcardMatcher::layOutTrie(const std::vector<std::pair<Index, Index>>& lasts)
{
  const std::size_t nodes = m_nodePiece.size();
  const std::size_t pieces = m_pieceLength.size();
  m_firstNode.assign(pieces, NONE);
  std::vector<Index> below;  // the nodes below another
  for (Index node = 0; node < static_cast<Index>(nodes); ++node)
  {
    if (m_parent[node] == NONE)
    {
      m_firstNode[m_nodePiece[node]] = node;
    }
    else
    {
      below.push_back(node);
    }
  }
  m_nodesOf = groupBy(below, pieces, [this](Index node) { return m_nodePiece[node]; }, m_nodesOfBegin);
  // Grouped by parent from the order by piece: each node's children are sorted by piece.
  m_children = groupBy(m_nodesOf, nodes, [this](Index node) { return m_parent[node]; }, m_childBegin);
  // lasts is sorted by node and piece.
  const auto byNode = groupBy(lasts, nodes, [](const std::pair<Index, Index>& last) { return last.first; }, m_lastBegin);
  const auto byPiece = groupBy(lasts, pieces, [](const std::pair<Index, Index>& last) { return last.second; }, m_endingInBegin);
  m_lastPieces.reserve(lasts.size());
  m_endingIn.reserve(lasts.size());
  for (const auto& last : byNode)
  {
    m_lastPieces.push_back(last.second);
  }
  for (const auto& last : byPiece)
  {
    m_endingIn.push_back(last.first);
  }
}

void WildcardMatcher::buildAutomaton(const std::vector<std::string_view>& pieces, const std::vector<bool>& middle)
{
  // The trie of the pieces, inserted in the order of their texts: the states of a piece's common
  // prefix with the one before are on the path of that one, and the edges out of each state come
  // in the order of their bytes.
  std::vector<Index> sorted(pieces.size() - 1);
  std::iota(sorted.begin(), sorted.end(), EMPTY_PIECE + 1);
  std::sort(sorted.begin(), sorted.end(), [&](Index a, Index b) { return pieces[a] < pieces[b]; });
  struct Edge
  {
    Index from;
    unsigned char byte;
    Index to;
  };
  std::vector<Edge> edges;
  std::vector<Index> path{ROOT};
  std::string_view previous;
  m_statePiece.assign(1, NONE);
  for (const Index piece : sorted)
  {
    const std::string_view text = pieces[piece];
    const auto common = static_cast<std::size_t>(
      std::mismatch(text.begin(), text.end(), previous.begin(), previous.end()).first - text.begin());
    path.resize(common + 1);
    for (std::size_t i = common; i < text.size(); ++i)
    {
      const auto state = static_cast<Index>(m_statePiece.size());
      edges.push_back({path.back(), static_cast<unsigned char>(text[i]), state});
      m_statePiece.push_back(NONE);
      path.push_back(state);
    }
    m_statePiece[path.back()] = piece;
    previous = text;
  }
  m_statePiece.shrink_to_fit();
  const std::size_t states = m_statePiece.size();
  const std::vector<Edge> byState = groupBy(edges, states, [](const Edge& edge) { return edge.from; }, m_edgeBegin);
  m_edgeByte.reserve(byState.size());
  m_edgeTarget.reserve(byState.size());
  m_rootNext.assign(256, ROOT);
  for (const Edge& edge : byState)
  {
    m_edgeByte.push_back(edge.byte);
    m_edgeTarget.push_back(edge.to);
    if (edge.from == ROOT)
    {
      m_rootNext[edge.byte] = edge.to;
    }
  }

  // Breadth-first, so that the failure link of a state is found through the links of shallower
  // states, which are known by then.
  m_fail.assign(states, ROOT);
  m_middleOutput.assign(states, NONE);
  std::vector<Index> queue{ROOT};
  for (std::size_t i = 0; i < queue.size(); ++i)
  {
    const Index state = queue[i];
    for (Index edge = m_edgeBegin[state]; edge < m_edgeBegin[state + 1]; ++edge)
    {
      const Index target = m_edgeTarget[edge];
      m_fail[target] = state == ROOT ? ROOT : next(m_fail[state], m_edgeByte[edge]);
      const Index piece = m_statePiece[target];
      m_middleOutput[target] = piece != NONE && middle[piece] ? target : m_middleOutput[m_fail[target]];
      queue.push_back(target);
    }
  }
}

bool WildcardMatcher::match(const std::string& text) const
{
  if (text.empty())
  {
    return false;
  }
  if (std::binary_search(m_plainValues.begin(), m_plainValues.end(), text))
  {
    return true;
  }
  if (!hasWildcard())
  {
    return false;
  }
  thread_local Scratch scratch;
  scratch.prepare(m_nodePiece.size(), m_pieceLength.size());
  const bool matched = matchWildcards(text, scratch);
  scratch.clear();
  return matched;
}

WildcardMatcher::Index WildcardMatcher::child(Index state, unsigned char byte) const
{
  if (state == ROOT)
  {
    const Index target = m_rootNext[byte];
    return target == ROOT ? NONE : target;
  }
  const auto begin = m_edgeByte.begin() + m_edgeBegin[state];
  const auto end = m_edgeByte.begin() + m_edgeBegin[state + 1];
  const auto found = std::lower_bound(begin, end, byte);
  return found != end && *found == byte ? m_edgeTarget[found - m_edgeByte.begin()] : NONE;
}

WildcardMatcher::Index WildcardMatcher::next(Index state, unsigned char byte) const
{
  while (state != ROOT)
  {
    const Index target = child(state, byte);
    if (target != NONE)
    {
      return target;
    }
    state = m_fail[state];
  }
  return m_rootNext[byte];
}

bool WildcardMatcher::reach(Scratch& scratch, Index node, Place place) const
{
  scratch.reachedAt[node] = place;
  scratch.reached.push_back(node);
  // The empty piece sorts first.
  return m_lastBegin[node] != m_lastBegin[node + 1] && m_lastPieces[m_lastBegin[node]] == EMPTY_PIECE;
}

bool WildcardMatcher::occurs(Scratch& scratch, Index piece, Place start, Place end) const
{
  std::size_t& lookedAt = scratch.lookedAt[piece];
  const auto reachedBefore = [&](Index node) { return scratch.reachedAt[node] <= start; };
  const auto fresh = scratch.reached.begin() + static_cast<std::ptrdiff_t>(lookedAt);
  const auto waiting = std::partition_point(fresh, scratch.reached.end(), reachedBefore);
  if (waiting == fresh)
  {
    return false;
  }
  if (lookedAt == 0)
  {
    scratch.looking.push_back(piece);
  }
  const Index* nodes = m_nodesOf.data() + m_nodesOfBegin[piece];
  const Index* nodesEnd = m_nodesOf.data() + m_nodesOfBegin[piece + 1];
  // The nodes of the piece whose parents wait, found from whichever side is shorter: the piece's
  // nodes, or the parents. Reaching appends after waiting (a later place); the iterators stay
  // valid, as the scratch has room for every node.
  const auto childOf = [&](Index parent) {
    const auto children = m_children.begin() + m_childBegin[parent];
    const auto childrenEnd = m_children.begin() + m_childBegin[parent + 1];
    const auto found =
      std::lower_bound(children, childrenEnd, piece, [this](Index node, Index p) { return m_nodePiece[node] < p; });
    return found != childrenEnd && m_nodePiece[*found] == piece ? *found : NONE;
  };
  const auto lookedAtNext = static_cast<std::size_t>(waiting - scratch.reached.begin());
  if (nodesEnd - nodes < waiting - fresh)
  {
    for (const Index* node = nodes; node != nodesEnd; ++node)
    {
      if (scratch.reachedAt[*node] == NOWHERE && reachedBefore(m_parent[*node]) && reach(scratch, *node, end))
      {
        return true;
      }
    }
  }
  else
  {
    for (auto parent = fresh; parent != waiting; ++parent)
    {
      const Index node = childOf(*parent);
      if (node != NONE && scratch.reachedAt[node] == NOWHERE && reach(scratch, node, end))
      {
        return true;
      }
    }
  }
  lookedAt = lookedAtNext;
  return false;
}

bool WildcardMatcher::endsWith(const Scratch& scratch, Index piece, Place latest) const
{
  const Index* nodes = m_endingIn.data() + m_endingInBegin[piece];
  const Index* nodesEnd = m_endingIn.data() + m_endingInBegin[piece + 1];
  if (nodesEnd - nodes <= static_cast<std::ptrdiff_t>(scratch.reached.size()))
  {
    return std::any_of(nodes, nodesEnd, [&](Index node) { return scratch.reachedAt[node] <= latest; });
  }
  for (const Index node : scratch.reached)
  {
    if (scratch.reachedAt[node] > latest)
    {
      return false;
    }
    if (std::binary_search(m_lastPieces.begin() + m_lastBegin[node], m_lastPieces.begin() + m_lastBegin[node + 1], piece))
    {
      return true;
    }
  }
  return false;
}

bool WildcardMatcher::matchWildcards(const std::string& text, Scratch& scratch) const
{
  if (m_firstNode[EMPTY_PIECE] != NONE && reach(scratch, m_firstNode[EMPTY_PIECE], 0))
  {
    return true;
  }
  Index state = ROOT;
  // Whether no byte so far made the automaton fall back: then the state is the whole text so far,
  // and a piece ending there starts at 0.
  bool atStart = true;
  for (Place end = 1; end <= text.size(); ++end)
  {
    // Most bytes start no piece: from the root they lead back to it, with nothing to note.
    while (state == ROOT && !atStart && end < text.size() && m_rootNext[static_cast<unsigned char>(text[end - 1])] == ROOT)
    {
      ++end;
    }
    const auto byte = static_cast<unsigned char>(text[end - 1]);
    const Index direct = atStart ? child(state, byte) : NONE;
    atStart = direct != NONE;
    state = atStart ? direct : next(state, byte);
    const Index first = atStart && m_statePiece[state] != NONE ? m_firstNode[m_statePiece[state]] : NONE;
    if (first != NONE && reach(scratch, first, end))
    {
      return true;
    }
    for (Index output = m_middleOutput[state]; output != NONE; output = m_middleOutput[m_fail[output]])
    {
      const Index piece = m_statePiece[output];
      if (occurs(scratch, piece, end - static_cast<Place>(m_pieceLength[piece]), end))
      {
        return true;
      }
    }
    // Without middle pieces, once no first piece can start the text only its last bytes matter.
    if (!atStart && m_nodesOf.empty() && end + m_longestPiece < text.size())
    {
      end = text.size() - m_longestPiece;
      state = ROOT;
    }
  }
  // The pieces the text ends with are the state and its chain of failure links.
  for (Index suffix = state; suffix != ROOT; suffix = m_fail[suffix])
  {
    const Index piece = m_statePiece[suffix];
    if (piece != NONE && endsWith(scratch, piece, text.size() - static_cast<Place>(m_pieceLength[piece])))
    {
      return true;
    }
  }
  return false;
}

}  // namespace Command
}  // namespace Zuno
