#pragma once

#include "platform/MenuBarDesc.h"

// The floating-objects window's menu bar: File with the document commands,
// Help with the help page and the preferences. Built on the first call and
// shared by every floating-objects window for the rest of the run.
const MenuBarDesc& mbFloatingObject();
