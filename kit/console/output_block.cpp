// The door's own output blocks, and the kit's own drawing. A file of their
// own: each destructor is noexcept and calls out, which gives it a path to
// std::terminate, and a door that uses neither should not load the C++
// runtime for it.
#include "doorkit/console.h"

#include "console/internal.h"

namespace doorkit {

ConsoleOutputBlock::ConsoleOutputBlock() { detail::ConsoleBeginBlock(); }

ConsoleOutputBlock::~ConsoleOutputBlock() { detail::ConsoleEndBlock(); }

detail::ConsoleOwnDrawing::ConsoleOwnDrawing() { ConsoleBeginOwnDrawing(); }

detail::ConsoleOwnDrawing::~ConsoleOwnDrawing() { ConsoleEndOwnDrawing(); }

}  // namespace doorkit
