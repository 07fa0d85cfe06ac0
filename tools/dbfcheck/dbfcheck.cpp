/*
 * Entry point of the tool. It parses the command line, prints help when asked, detaches the
 * engine's index upkeep and dispatches to the chosen command's runner, returning its exit code.
 * report_error turns an engine status into a single standard-error line, prefixed with the file it
 * concerns.
 */
#include "commands.h"
#include "engine_access.h"
#include "exit_codes.h"
#include "help_text.h"
#include "messages.h"

namespace dbfcheck {

void report_error(std::ostream& err, const ace::Status& s) {
  std::string line = "dbfcheck: ";
  if (!s.file.empty()) line += s.file + ": ";
  line += reason(s);
  // A file held by another program: the one thing the user can do about it.
  if (held_by_another(s) && s.code == ACE_ERR_OPEN) line += "; close it there and try again";
  err << safe_line(line) << '\n';
}

int run_dbfcheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Invocation inv;
  std::string why;
  if (!parse_command_line(args, &inv, &why)) {
    err << "dbfcheck: " << why << "\n" << "Try 'dbfcheck --help'.\n";
    return kExitError;
  }
  if (inv.help) {
    out << help_text(inv.command);
    return kExitOk;
  }
  // Done before any command opens a table, so the opens below already run without index upkeep.
  detach_index_upkeep();
  switch (inv.command) {
    case Command::Info: return run_info(inv, out, err);
    case Command::Dump: return run_dump(inv, out, err);
    case Command::Verify: return run_verify(inv, out, err);
    case Command::Reindex: return run_reindex(inv, out, err);
    case Command::Compact: return run_compact(inv, out, err);
    case Command::Recount: return run_recount(inv, out, err);
    default: return kExitError;
  }
}

}  // namespace dbfcheck
