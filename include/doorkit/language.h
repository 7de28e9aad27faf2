// The language the kit's headers are written in: C++20, or any later level
// a door builds with.
#pragma once

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "The door kit needs C++20 or later: build the door with -std=c++20 (or newer)."
#endif
