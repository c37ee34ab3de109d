#include "JSONDataCache/DBData/aConstraint.h"

namespace Zuno {
namespace DBData {

aConstraint::~aConstraint() = default;

}  // namespace DBData
}  // namespace Zuno
