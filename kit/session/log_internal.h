// What the test double uses of the log. Not installed.
#pragma once

namespace doorkit::detail {

// Forgets the log's file and closes it, as a fresh process has it.
void LogReset();

}  // namespace doorkit::detail
