/*
 * Binds NTX files named on the command line to a table's orders, prints what each file's header
 * says, and checks the files through the order layer. check_ntx_files binds the files with
 * open_ntx_files before it calls verify_orders on those same orders, so binding must come first.
 * print_ntx_file needs no table: it opens the file by itself, read-only and denying no one.
 */
#include "ntx_files.h"

#include "io/file.h"
#include "messages.h"
#include "ntx/index_file.h"
#include "order/order_layer.h"
#include "order/verify.h"

namespace dbfcheck {

ace::Status open_ntx_files(Table& table, const std::vector<std::string>& files) {
  ace::order::TableOrders& orders = ace::order::orders_of(table);
  // Stops at the first file that fails and returns its Status unchanged, so later files are not
  // tried.
  for (const std::string& f : files)
    if (ace::Status s = orders.open_bag(f, false); !s.ok()) return s;
  return ace::Status::success();
}

void print_ntx_file(std::ostream& out, const std::string& path) {
  std::unique_ptr<ace::io::File> file;
  ace::io::IoStatus io = ace::io::open_file(path, ace::io::Access::ReadOnly, ace::io::Share::DenyNone,
                                            ace::io::Disposition::OpenExisting, &file);
  std::unique_ptr<ace::ntx::IndexFile> ntx;
  ace::cdx::Status cs;
  if (io.ok()) cs = ace::ntx::IndexFile::open(std::move(file), &ntx);
  // A failure to open the file comes first and its system reason is put in words; only when the
  // file opened is the index's own message shown.
  if (!io.ok() || !cs.ok()) {
    out << safe_line("ntx index     " + path + ": cannot be read: " +
                     (io.ok() ? cs.message : reason(ace::from_io(io, ACE_ERR_OPEN, path, "cannot open"))))
        << '\n';
    return;
  }
  const ace::ntx::Header& h = ntx->header();
  out << safe_line("ntx index     " + path + ", " + std::to_string(ntx->store().size()) + " bytes, counter " +
                   std::to_string(h.version))
      << '\n';
  out << "    key        " << shown(h.key_expr) << "\n";
  if (!h.for_expr.empty()) out << "    for        " << shown(h.for_expr) << "\n";
  out << "    key length " << h.key_size << (h.decimals ? ", " + std::to_string(h.decimals) + " decimals" : "") << "\n";
  out << "    unique     " << (h.unique ? "yes" : "no") << "\n";
  out << "    descending " << (h.descending ? "yes" : "no") << "\n";
  if (ntx->store().marked()) out << "    a change left unfinished by a writer that stopped (rebuilt by the next)\n";
}

void check_ntx_files(Table& table, const std::vector<std::string>& files, ProblemList* problems) {
  if (files.empty()) return;
  if (ace::Status s = open_ntx_files(table, files); !s.ok()) {
    // A failure that names no file is charged to the table.
    problems->add(s.file.empty() ? table.path() : s.file, reason(s));
    return;
  }
  std::vector<ace::order::VerifyProblem> found, unchecked;
  ace::Status s = ace::order::verify_orders(ace::order::orders_of(table), &found, &unchecked);
  if (!s.ok()) {
    problems->add(s.file.empty() ? table.path() : s.file, reason(s));
    return;
  }
  // substr drops the file's name plus two characters, taking describe's text to begin with "FILE:
  // ", which the problem line already prints. For example, "a.ntx: key out of order" becomes "key
  // out of order".
  for (const auto& p : found) problems->add(p.file, ace::order::describe(p).substr(p.file.size() + 2));
  // Notes are printed but not counted by ProblemList, so unchecked items never make verify report
  // a problem.
  for (const auto& p : unchecked) problems->note(p.file, p.text);
}

}  // namespace dbfcheck
