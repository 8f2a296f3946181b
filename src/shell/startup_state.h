// The start-up state lives in config/program_state.h. This name stays while
// tests/net/net_fixture.h still includes it; remove it once that file names
// config/program_state.h.
#pragma once

#include "config/program_state.h"
