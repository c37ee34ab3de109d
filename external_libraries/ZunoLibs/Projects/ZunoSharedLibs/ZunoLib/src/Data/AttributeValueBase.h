#pragma once

#include <typeinfo>

#include <Poco/Dynamic/Var.h>

namespace Zuno {
namespace Data {

/// The root of the typed attribute values. A value knows the type it holds (type(); two
/// values are of one kind exactly when these compare equal), renders itself for an answer
/// (the depth only matters for values that hold data objects), turns itself into a dynamic
/// value, orders itself against another value and takes over another value of its class.
///
/// Values take no lock and are used by one thread at a time. The only process-wide state they
/// touch is the id registry of XObjectBase, through the objects that object values hold.
class AttributeValueBase
{
public:
  virtual ~AttributeValueBase();

  virtual const std::type_info& type() const = 0;
  virtual Poco::Dynamic::Var asGeneric() const = 0;
  /// A native value, a text, or a shared JSON object or array.
  virtual Poco::Dynamic::Var toJSON(int depth) const = 0;
  virtual bool isXObjReference() const = 0;
  virtual bool isArray() const = 0;
  /// Takes over other when it is of this value's own class; false (and no change) otherwise.
  virtual bool setValue(const AttributeValueBase& other) = 0;
  /// -1, 0 or 1. This body orders values of different kinds by the text of their dynamic
  /// values, so the signed 10 orders before the unsigned 9; a dynamic value without a text
  /// form raises Poco::BadCastException.
  virtual int compare(const AttributeValueBase& other) const;

protected:
  AttributeValueBase() = default;
  AttributeValueBase(const AttributeValueBase&) = default;
  AttributeValueBase& operator=(const AttributeValueBase&) = default;
};

}  // namespace Data
}  // namespace Zuno
