#pragma once

#include "platform/MenuBarDesc.h"

// The hidden-image window's menu bar: File, Edit and Help. One shared
// description, made on first use and kept for the rest of the run.
const MenuBarDesc& mbHiddenImage();
