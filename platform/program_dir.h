#pragma once

#include <string>

namespace pravix {

// The folder of the running executable with its trailing '/', from /proc/self/exe.
// Every file the programs ship or keep is found relative to it.
std::string ProgramDirectory();

}  // namespace pravix
