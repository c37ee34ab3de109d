#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <Poco/SharedPtr.h>

#include "Command/Query/FilterField.h"
#include "Command/Query/Paging.h"
#include "Command/Query/RenderCriterion.h"
#include "Util/JSONForward.h"

namespace Zuno {
namespace Command {

/// The $fields criterion: the members an answer's objects keep, in the order of the query,
/// each optionally with a paging of its own ("values($offset:0,$limit:2)"). "id", "name" and
/// "uri" are always kept.
class FilterParameter : public RenderCriterion
{
public:
  /// By name; the names are those of the fields (or the reserved ones), not copies of them.
  using FieldMap = std::map<std::string_view, Poco::SharedPtr<Paging>, std::less<>>;

  /// Invalid when the text does not parse; the fields read before the failure stay listed.
  explicit FilterParameter(const std::string& text);
  ~FilterParameter() override;

  /// The map names the fields of the object it belongs to.
  FilterParameter(const FilterParameter&) = delete;
  FilterParameter& operator=(const FilterParameter&) = delete;

  const std::vector<FilterField>& getFields() const { return m_fields; }
  /// Every name an object may keep, with the paging to apply to it (empty: none).
  const FieldMap& getFieldMap() const { return m_fieldMap; }

  /// Removes in place every member the selection does not name and pages the arrays of fields
  /// with a paging of their own; only the top-level members are selected.
  void applyFilter(Poco::JSON::Object& object) const;
  /// The same for every element of the array that is a shared object.
  void applyFilter(Poco::JSON::Array& array) const;
  /// Fills target (cleared first) with the selected members of source, in name order; a paged
  /// array is a new, paged copy, every other member is shared with source, which stays as it
  /// is.
  void applyFilter(const Poco::JSON::Object& source, Poco::JSON::Object& target) const;

  /// Reads the fields of text into fields; false when the text is not well-formed.
  static bool parseParameter(const std::string& text, std::vector<FilterField>& fields);
  /// Drops one leading ","; true for that and for an empty text.
  static bool removeLeadingComma(std::string& text);
  /// Splits "($offset:o,$limit:l)" into o and l.
  static bool getPagingParts(const std::string& pagingPart, std::string& offset, std::string& limit);

private:
  /// Not changed after construction: the map's names point into it.
  std::vector<FilterField> m_fields;
  FieldMap m_fieldMap;
};

}  // namespace Command
}  // namespace Zuno
