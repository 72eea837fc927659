#pragma once

#include "platform/MenuBarDesc.h"

// The launcher's menu bar: File with Quit, Help with the help page, the
// preferences and the About box. Built on the first call and shared by every
// launcher for the rest of the run.
const MenuBarDesc& mbMain();
