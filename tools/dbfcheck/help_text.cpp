#include "help_text.h"

namespace dbfcheck {

const char* help_text(Command c) {
  switch (c) {
    case Command::Info:
      return "usage: dbfcheck info TABLE\n"
             "\n"
             "Prints what the table's header says: version byte and its meaning, last\n"
             "update, record count beside the count the file size implies, header and\n"
             "record lengths, flags, code page mark, the fields, the memo file and its\n"
             "block size, and the structural index with each tag's key expression, FOR\n"
             "condition, unique and descending marks.\n";
    case Command::Dump:
      return "usage: dbfcheck dump TABLE [--tag NAME] [--oem]\n"
             "\n"
             "Writes the records as CSV (RFC 4180, CRLF line ends, UTF-8) on standard\n"
             "output. The first line names the columns. The first column, _deleted, holds\n"
             "* for a deleted record and is empty otherwise. Dates are YYYY-MM-DD, times\n"
             "YYYY-MM-DD hh:mm:ss, logicals T or F (empty when unknown), memos their\n"
             "text, binary memos 0x and hex digits, null values empty. Character values\n"
             "lose their trailing blanks.\n"
             "\n"
             "  --tag NAME  records in the order of that tag of the structural index\n"
             "              (only the records the tag holds); default: record order\n"
             "  --oem       the table's text is OEM code page 850: convert it to ANSI\n"
             "              code page 1252, then to UTF-8; without it the text is\n"
             "              taken as code page 1252\n"
             "\n"
             "A line on standard error says which code page was assumed.\n";
    case Command::Verify:
      return "usage: dbfcheck verify TABLE\n"
             "\n"
             "Checks the header against the file size, every record's deleted flag,\n"
             "every memo pointer and memo block, and every tag of the structural index:\n"
             "page structure, keys in order, each key equal to its expression on its\n"
             "record, every record the FOR condition admits present once, no entry for\n"
             "a record that does not exist. Prints one line per problem, naming the\n"
             "record number or page offset, and exits with 1 when there is one.\n"
             "\n"
             "A table the engine would refuse to write is never clean: a tag whose keys\n"
             "this program cannot compute (a function, field, collation or code page it\n"
             "does not know, whether the table's own program wrote it so or the tag, a\n"
             "field or the database container is damaged) is a problem, its keys not\n"
             "checked; so is a structural index whose tag directory cannot be read or\n"
             "names no tag while the file holds tag definitions. Whole records after\n"
             "the ones the header counts, more than an append cut short leaves, are a\n"
             "problem (recount takes them back). Each line says what can be done.\n"
             "\n"
             "The table is opened shared and read under its header lock, so verify can\n"
             "run while other programs work with the table; they cannot append until it\n"
             "ends.\n";
    case Command::Reindex:
      return "usage: dbfcheck reindex TABLE [--drop-broken-tags]\n"
             "\n"
             "Rebuilds the structural index from the tag definitions it holds (name, key\n"
             "expression, FOR condition, unique, descending) and the table's records.\n"
             "When the tag directory cannot be read, or names no tag while the file\n"
             "holds tag definitions, the tags a copy of the directory still in the file\n"
             "names are rebuilt, and the output says so.\n"
             "The table is opened exclusively: when another program has it open,\n"
             "reindex refuses and changes nothing. The new index is written beside the\n"
             "old one first and, once complete and on the disk, takes its name: when\n"
             "reindex is stopped at any point, the old index or the new one is there,\n"
             "whole. A tag whose keys this program cannot compute keeps the keys it\n"
             "holds, unchanged. Reindex never ends with fewer tags than the index\n"
             "declared unless told: when a tag's keys can neither be computed nor\n"
             "carried over, or no copy of a damaged directory names the tags, it\n"
             "refuses and changes nothing.\n"
             "\n"
             "  --drop-broken-tags  leave such tags out instead, naming each one; create\n"
             "                      them again in the table's program\n";
    case Command::Compact:
      return "usage: dbfcheck compact TABLE\n"
             "\n"
             "Rewrites the table's memo file without the space that rewritten memos\n"
             "leave behind: every memo a record points to (deleted records included) is\n"
             "copied, in record order, into a new memo file, and the table gets the new\n"
             "pointers. Nothing else in the table changes. The table is opened\n"
             "exclusively: when another program has it open, compact refuses and\n"
             "changes nothing; so does a memo that cannot be read (verify tells which).\n"
             "So does a table whose header counts fewer records than the file holds\n"
             "(their memos would be lost): recount takes them back first. The new files\n"
             "are written beside the old ones and put in their place together; if that\n"
             "is cut short, running compact again finishes or undoes it.\n";
    case Command::Recount:
      return "usage: dbfcheck recount TABLE\n"
             "\n"
             "Takes back the whole records that lie after the ones the header counts\n"
             "(verify names them: a record count set too low hides them from every\n"
             "program). They are looked at one by one from the first: each must have a\n"
             "deleted flag of 0x20 or 0x2A and memo pointers that name memos the memo\n"
             "file holds; the count then covers them, up to the first that does not,\n"
             "which is named. Only the count changes. The structural index does not\n"
             "hold the records taken back: run reindex after it. The table is opened\n"
             "exclusively: when another program has it open, recount refuses and\n"
             "changes nothing. Exit status 1 when records were left out.\n";
    default:
      return "usage: dbfcheck COMMAND TABLE [options]\n"
             "       dbfcheck help COMMAND | COMMAND --help\n"
             "\n"
             "Inspects, verifies and repairs tables and their compound indexes.\n"
             "\n"
             "commands:\n"
             "  info     what the header, memo file and structural index say\n"
             "  dump     the records as CSV on standard output\n"
             "  verify   check the table, its memos and its tags; exit 1 on damage\n"
             "  reindex  rebuild the structural index from its own tag definitions\n"
             "  compact  rewrite the memo file without the space old memos left\n"
             "  recount  take back records that a record count set too low hides\n"
             "\n"
             "exit codes: 0 fine, 1 problems found, 2 wrong usage or a file that cannot\n"
             "be read. Errors go to standard error.\n";
  }
}

}  // namespace dbfcheck
