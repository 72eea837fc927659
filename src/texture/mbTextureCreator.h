#pragma once

#include "platform/MenuBarDesc.h"

// The texture generator's menu bar: File with "Save Texture", Help with
// "Open Help in Browser". Built on first use and shared by every opening.
const MenuBarDesc& mbTextureCreator();
