// The one place where options are checked together, after the parser has read and checked each
// value on its own: what the commands run with is valid, and they assume it.
#pragma once

#include "command_line.h"

namespace bcforge::tools {

// Reports the first mistake of cl's command ("bcforge: OPTION: what to do", nothing written yet)
// and returns false; else settles what follows from the options (compress's container from the
// extension of -o) and returns true.
bool check_options(CommandLine& cl);

} // namespace bcforge::tools
