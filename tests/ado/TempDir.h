// The ado tests' name for a scratch directory.
#pragma once

#include "ScratchDir.h"

using TempDir = ScratchDir;
