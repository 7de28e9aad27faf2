// The door's own output blocks. A file of their own: the destructor is
// noexcept and calls out, which gives it a path to std::terminate, and a
// door that uses no block should not load the C++ runtime for it.
#include "doorkit/console.h"

#include "console/internal.h"

namespace doorkit {

ConsoleOutputBlock::ConsoleOutputBlock() { detail::ConsoleBeginBlock(); }

ConsoleOutputBlock::~ConsoleOutputBlock() { detail::ConsoleEndBlock(); }

}  // namespace doorkit
