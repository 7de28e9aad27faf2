// The blocks' state as one record. Not installed.
#pragma once

namespace doorkit {
class Window;
}

namespace doorkit::detail {

struct BlocksState {
  // The windows open now, the last opened first (window.cpp).
  Window* topWindow = nullptr;
};

extern BlocksState blocks;

// As a fresh process has it (no window open).
void BlocksReset();

}  // namespace doorkit::detail
