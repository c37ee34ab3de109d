#include "Data/AttributeBase.h"

namespace Zuno {
namespace Data {

AttributeBase::~AttributeBase() = default;

}  // namespace Data
}  // namespace Zuno
