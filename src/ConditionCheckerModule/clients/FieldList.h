#pragma once

#include <cstddef>
#include <tuple>
#include <vector>

namespace qev::clients {

/// Names one field of a client for a walk over its fields.
template <class Field>
struct FieldTag {
    using type = Field;
};

/// The consumed fields of a client, in method-id order. Each Field describes one field (its
/// record, method id, texts and the proxy field it is read from).
template <class... Fields>
struct FieldList {
    static constexpr std::size_t size = sizeof...(Fields);

    /// Calls fn(FieldTag<Field>{}) for each field in method-id order.
    template <class Fn>
    static void forEach(Fn&& fn) {
        (fn(FieldTag<Fields>{}), ...);
    }

    /// One vector of records per field.
    using Scratch = std::tuple<std::vector<typename Fields::Record>...>;
};

/// FieldList of the fields after a leading placeholder, so that a list can be expanded from
/// table rows that each bring ", Field".
template <class Placeholder, class... Fields>
using FieldsAfter = FieldList<Fields...>;

}  // namespace qev::clients
