#pragma once

#include <string>
#include <vector>

#include "Command/Query/OrderedField.h"
#include "Command/Query/RenderCriterion.h"

namespace Zuno {
namespace Command {

/// The $sortby criterion: the fields to sort by, the first deciding first. Always valid.
class SortingParameter : public RenderCriterion
{
public:
  /// Cuts the text at every ","; an empty piece is a field with an empty name, a final ","
  /// adds none; nothing is trimmed.
  explicit SortingParameter(const std::string& text);
  explicit SortingParameter(const OrderedField& field);
  ~SortingParameter() override;

  /// The order of a request without $sortby: one ascending field named " ", which no element
  /// has, so every pair of elements compares equal.
  static const SortingParameter& defaultOrder();

  const std::vector<OrderedField>& getFields() const { return m_fields; }

private:
  std::vector<OrderedField> m_fields;
};

}  // namespace Command
}  // namespace Zuno
