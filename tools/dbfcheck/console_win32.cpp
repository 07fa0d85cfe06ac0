#include "console.h"

#include <fcntl.h>
#include <io.h>
#include <cstdio>

namespace dbfcheck {

// Text mode would turn every LF into CRLF, doubling the CR of CSV line ends.
void prepare_console() {
  _setmode(_fileno(stdout), _O_BINARY);
}

bool standard_error_is_terminal() { return _isatty(_fileno(stderr)) != 0; }
bool standard_output_is_terminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace dbfcheck
