#pragma once

#include "floating/cLayer.h"
#include "platform/Picture.h"

#include <memory>

namespace Module1 {

// The layer under edit, shared by the floating-objects window, the layer
// editor, the fringe tool and CreateMask; empty after an add was cancelled.
extern std::shared_ptr<cLayer> useThisLayer;

} // namespace Module1
