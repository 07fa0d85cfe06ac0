// Standard output as the tool needs it: bytes out as written, so CSV line ends
// stay CRLF and UTF-8 passes unchanged.
#pragma once

namespace dbfcheck {

void prepare_console();

// Whether standard error, or standard output, is a terminal a person watches.
bool standard_error_is_terminal();
bool standard_output_is_terminal();

}  // namespace dbfcheck
