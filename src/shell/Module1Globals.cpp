#include "shell/Module1Globals.h"

namespace Module1 {

std::shared_ptr<cLayer> useThisLayer;

} // namespace Module1
