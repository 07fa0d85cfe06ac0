#include "console.h"

#include <unistd.h>

namespace dbfcheck {

// POSIX streams carry bytes unchanged already.
void prepare_console() {}

bool standard_error_is_terminal() { return ::isatty(2) == 1; }
bool standard_output_is_terminal() { return ::isatty(1) == 1; }

}  // namespace dbfcheck
