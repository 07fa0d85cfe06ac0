/*
 * Rebuilds a table's indexes with the table opened alone: either the NTX files named with --ntx,
 * through the order layer, or the structural index that lies beside the table. For the structural
 * index, survey_bag first decides whether its tag directory can be used. If it can, the tags come
 * from the opened bag. If not, they come from a copy of the directory found in the file, or there
 * are none when --drop-broken-tags allows it. rebuild_bag writes the result, and recovery notes
 * are printed only after it succeeds.
 */
#include "bag_survey.h"
#include "commands.h"
#include "engine_access.h"
#include "exit_codes.h"
#include "messages.h"
#include "ntx_files.h"
#include "order/order_layer.h"

namespace dbfcheck {

namespace cdx = ace::cdx;

namespace {

// Only an open failure caused by another holder counts here; every other open error goes to
// report_error.
bool refused_by_sharing(const ace::Status& s) { return s.code == ACE_ERR_OPEN && held_by_another(s); }

void say(std::ostream& to, const std::string& line) { to << safe_line(line) << '\n'; }

}  // namespace

int run_reindex(const Invocation& inv, std::ostream& out, std::ostream& err) {
  std::unique_ptr<Table> table;
  ace::Status s = open_table(inv.table, true, false, &table);
  if (refused_by_sharing(s)) {
    say(err, "dbfcheck: " + inv.table +
                 ": another program has the table open; reindex needs it alone. Close the table there and try again.");
    return kExitError;
  }
  if (!s.ok()) {
    report_error(err, s);
    return kExitError;
  }
  // With --ntx given, the structural index is never looked at.
  if (!inv.ntx.empty()) {
    // Each file is built whole beside its name and renamed over it, the folder
    // synced (order/index_files.cpp): the old file or the new one, whole.
    if ((s = open_ntx_files(*table, inv.ntx)).ok()) s = ace::order::orders_of(*table).reindex();
    if (!s.ok()) {
      report_error(err, s);
      return kExitError;
    }
    uint32_t count = 0;
    // The count only labels the message; its status is not checked.
    table->record_count(&count);
    for (const std::string& f : inv.ntx) say(out, f + ": rebuilt over " + std::to_string(count) + " record(s)");
    return kExitOk;
  }
  const std::string path = bag_path(inv.table);
  if (!file_exists(path)) {
    say(err, "dbfcheck: " + inv.table + ": there is no structural index (" + path + ") whose tags could be rebuilt");
    return kExitError;
  }
  BagSurvey survey;
  s = survey_bag(path, &survey);
  if (!s.ok()) {
    report_error(err, s);
    return kExitError;
  }
  std::vector<TagDefinition> tags;
  std::vector<std::string> notes;
  if (!survey.needs_recovery()) {
    std::unique_ptr<cdx::Bag> bag;
    if (!(s = open_bag(path, &bag)).ok()) {
      report_error(err, s);
      return kExitError;
    }
    tags = tag_definitions(*bag);
  } else {
    // The directory cannot be trusted: the tags a copy of it in the file names,
    // or, told to, none.
    const std::string what = survey.readable ? "the tag directory names no tag, yet the file holds tag definitions"
                                             : "the tag directory cannot be read (" + reason(survey.why) + ")";
    const std::string others =
        survey.unnamed ? "; " + std::to_string(survey.unnamed) + " other tag header(s) in the file are named nowhere" : "";
    // A copy found in the file is used even when --drop-broken-tags is given; the option matters
    // here only when no copy names a tag.
    if (!survey.found.empty()) {
      tags = survey.found;
      notes.push_back(path + ": " + what + ": rebuilt the tags a copy of the directory in the file names (" +
                      tag_names(tags) + ")" + others);
    } else if (inv.drop_broken_tags) {
      notes.push_back(path + ": " + what + ", and no copy of it names them: the new index holds no tag" + others);
    } else {
      // Without the option, the run stops before rebuild_bag is called and tells how to go on.
      say(err, "dbfcheck: " + path + ": " + what + ", and no copy of it in the file names them" + others +
                   ": a rebuild would hold no tag. Nothing was changed; 'dbfcheck reindex --drop-broken-tags " +
                   inv.table + "' writes an index without them (create them again in the table's program).");
      return kExitError;
    }
  }
  std::vector<TagDefinition> kept;
  std::vector<ace::Status> dropped;
  // drop_broken_tags also lets rebuild_bag leave out tags it cannot build. It returns those in
  // dropped with their reasons, and kept holds the tags it wrote.
  s = rebuild_bag(*table, path, tags, inv.drop_broken_tags, &kept, &dropped);
  if (!s.ok()) {
    report_error(err, s);
    // The --drop-broken-tags hint follows every rebuild failure, whatever its cause.
    say(err, "dbfcheck: " + path + ": nothing was changed; a tag whose keys can neither be computed nor carried over " +
                 "is left out by 'dbfcheck reindex --drop-broken-tags " + inv.table + "'");
    return kExitError;
  }
  uint32_t count = 0;
  table->record_count(&count);
  // Notes collected above are printed only here, after a successful rebuild, so a failed run
  // prints none of them.
  for (const auto& n : notes) say(out, n);
  std::string line = path + ": rebuilt " + std::to_string(kept.size()) + " tag(s) over " + std::to_string(count) +
                     " record(s)";
  if (!kept.empty()) line += ": " + tag_names(kept);
  say(out, line);
  for (const auto& d : dropped) say(out, d.file + ": dropped " + d.text);
  return kExitOk;
}

}  // namespace dbfcheck
