#pragma once

#include "platform/MenuBarDesc.h"

// The depth-map creator's menu bar: File (open, save, use) and Help. Built
// on first use and shared by every depth-map creator window of the run.
const MenuBarDesc& mbCreateDepthmap();
