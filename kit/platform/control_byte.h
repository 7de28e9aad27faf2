// The one test of a control byte (C0 and DEL), which text from outside the
// door never shows as it is. Not installed.
#pragma once

namespace doorkit::detail {

constexpr bool ControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }
constexpr bool ControlByte(char c) { return ControlByte(static_cast<unsigned char>(c)); }

}  // namespace doorkit::detail
