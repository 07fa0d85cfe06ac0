// What a power cut leaves on a disk, modelled from the calls a run made through
// the engine's File interface: every write (and every store through a shared
// view, which the engine tells the File of: the kernel writes a view's dirty
// pages back as it does a write's), truncation, growth and sync, and the
// renames and removals, in order, as one log. A cut at log position T leaves of each
// file what its last sync before T made durable and, of each 512-byte sector
// written since, the sector as some prefix (in time) of those writes left it:
// the kernel writes dirty pages back in any order and at any time, a page
// whole or, when the power goes during it, a prefix of its sectors; a write
// that extended the file may leave the new length with the data not written
// (zeros). A sector never holds a later write without the earlier ones to it:
// the page cache only ever writes back a page's latest bytes. Renames and
// removals are taken as durable when made (the engine syncs the folder).
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "io/file.h"

namespace powercut {

struct Event {
  enum Kind { Write, Truncate, Sync, Rename, Remove, Point } kind = Write;
  static Event of(Kind k, std::string name, std::string to = "", uint64_t offset = 0, std::string bytes = "") {
    Event e;
    e.kind = k;
    e.name = std::move(name);
    e.to = std::move(to);
    e.offset = offset;
    e.bytes = std::move(bytes);
    return e;
  }
  std::string name;  // the file's name in its folder
  std::string to;    // Rename: the new name
  uint64_t offset = 0;
  std::string bytes;  // Write: the bytes; Truncate (a growth too): empty, offset the new size
  int point = -1;     // Point: the number of the point the run reached
};

class Log {
 public:
  std::vector<Event> events;
  void add(Event e) { events.push_back(std::move(e)); }
  // The Point events' positions, by point number.
  std::vector<size_t> points() const {
    std::vector<size_t> at;
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i].kind == Event::Point) at.push_back(i);
    return at;
  }
};

inline std::string name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Passes every call on and logs the writes, the stores through the file's
// view (the file's own view, passed on), truncations, growths and syncs.
class RecordingFile : public ace::io::File {
 public:
  RecordingFile(std::unique_ptr<ace::io::File> f, Log* log) : f_(std::move(f)), log_(log) {}
  ace::io::IoStatus read_at(uint64_t o, void* b, size_t n, size_t* got) override { return f_->read_at(o, b, n, got); }
  ace::io::IoStatus write_at(uint64_t o, const void* b, size_t n) override {
    ace::io::IoStatus s = f_->write_at(o, b, n);
    if (s.ok()) log_->add(Event::of(Event::Write, name_of(path()), "", o, std::string(static_cast<const char*>(b), n)));
    return s;
  }
  ace::io::IoStatus size(uint64_t* out) override { return f_->size(out); }
  ace::io::IoStatus truncate(uint64_t n) override {
    view_ = nullptr;
    ace::io::IoStatus s = f_->truncate(n);
    if (s.ok()) log_->add(Event::of(Event::Truncate, name_of(path()), "", n));
    return s;
  }
  ace::io::IoStatus grow(uint64_t n) override {
    uint64_t was = 0;
    ace::io::IoStatus s = f_->size(&was);
    if (s.ok()) s = f_->grow(n);
    if (s.ok() && n > was) log_->add(Event::of(Event::Truncate, name_of(path()), "", n));
    return s;
  }
  View view(uint64_t length) override {
    View v = f_->view(length);
    view_ = v.data;
    return v;
  }
  void stored(uint64_t o, size_t n) override {
    log_->add(Event::of(Event::Write, name_of(path()), "", o, std::string(reinterpret_cast<const char*>(view_ + o), n)));
  }
  ace::io::IoStatus write_back_view() override { return f_->write_back_view(); }
  ace::io::IoStatus sync() override {
    ace::io::IoStatus s = f_->sync();
    if (s.ok()) log_->add(Event::of(Event::Sync, name_of(path())));
    return s;
  }
  ace::io::IoStatus lock(uint64_t o, uint64_t l) override { return f_->lock(o, l); }
  ace::io::IoStatus lock_shared(uint64_t o, uint64_t l) override { return f_->lock_shared(o, l); }
  ace::io::IoStatus unlock(uint64_t o, uint64_t l) override { return f_->unlock(o, l); }
  ace::io::IoStatus test_lock(uint64_t o, uint64_t l, bool* held) override { return f_->test_lock(o, l, held); }
  const std::string& path() const override { return f_->path(); }

 private:
  std::unique_ptr<ace::io::File> f_;
  Log* log_;
  uint8_t* view_ = nullptr;
};

// Logs everything the engine does to files from now until it goes out of scope.
class Recording {
 public:
  explicit Recording(Log* log) {
    ace::io::set_file_wrapper([log](std::unique_ptr<ace::io::File> f) -> std::unique_ptr<ace::io::File> {
      return std::make_unique<RecordingFile>(std::move(f), log);
    });
    ace::io::set_name_observer([log](const std::string& from, const std::string& to) {
      if (to.empty()) log->add(Event::of(Event::Remove, name_of(from)));
      else log->add(Event::of(Event::Rename, name_of(from), name_of(to)));
    });
  }
  ~Recording() {
    ace::io::set_file_wrapper({});
    ace::io::set_name_observer({});
  }
};

inline std::string read_whole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_whole(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The files of a folder by name.
using Folder = std::map<std::string, std::string>;

inline Folder read_folder(const std::filesystem::path& dir) {
  Folder f;
  for (auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) f[e.path().filename().string()] = read_whole(e.path());
  return f;
}

// How the sectors written since a file's last sync come out of one cut.
struct Scramble {
  // Each 4 KB page's write-back happened after a random prefix of its writes;
  // a sector of it differs from its page with this chance (a tear).
  double sector_apart = 0.1;
  // Or, the classic torn write: every write since the last sync reached the
  // disk but the last, of which only the first sector did.
  bool tear_last = false;
};

// The folder a cut at log position `cut` leaves, from the folder as it was
// (durable) when the log began.
inline Folder after_cut(const Folder& before, const Log& log, size_t cut, std::mt19937& rng,
                        const Scramble& how = {}) {
  struct State {
    std::string durable;
    std::vector<const Event*> pending;
  };
  std::map<std::string, State> files;
  for (auto& [name, bytes] : before) files[name].durable = bytes;
  auto apply = [](std::string* b, const Event& e) {
    if (e.kind == Event::Truncate) {
      b->resize(static_cast<size_t>(e.offset), '\0');
      return;
    }
    const size_t end = static_cast<size_t>(e.offset) + e.bytes.size();
    if (b->size() < end) b->resize(end, '\0');
    b->replace(static_cast<size_t>(e.offset), e.bytes.size(), e.bytes);
  };
  for (size_t i = 0; i < cut && i < log.events.size(); ++i) {
    const Event& e = log.events[i];
    switch (e.kind) {
      case Event::Write: case Event::Truncate: files[e.name].pending.push_back(&e); break;
      case Event::Sync: {
        State& s = files[e.name];
        for (const Event* p : s.pending) apply(&s.durable, *p);
        s.pending.clear();
        break;
      }
      case Event::Rename: {
        State moved = std::move(files[e.name]);
        files.erase(e.name);
        files[e.to] = std::move(moved);
        break;
      }
      case Event::Remove: files.erase(e.name); break;
      case Event::Point: break;
    }
  }
  Folder out;
  for (auto& [name, s] : files) {
    const size_t k = s.pending.size();
    if (k == 0) {
      out[name] = s.durable;
      continue;
    }
    // The file as each prefix of its pending events leaves it.
    std::vector<std::string> after(k + 1);
    after[0] = s.durable;
    for (size_t j = 0; j < k; ++j) {
      after[j + 1] = after[j];
      apply(&after[j + 1], *s.pending[j]);
    }
    if (how.tear_last) {
      // Everything up to the last write, then that write's first sector.
      const Event& last = *s.pending[k - 1];
      std::string bytes = after[k];
      if (last.kind == Event::Write) {
        const uint64_t first_end = std::min<uint64_t>((last.offset / 512 + 1) * 512, last.offset + last.bytes.size());
        const std::string& previous = after[k - 1];
        for (uint64_t at = first_end; at < last.offset + last.bytes.size(); ++at)
          bytes[static_cast<size_t>(at)] = at < previous.size() ? previous[static_cast<size_t>(at)] : 0;
      }
      out[name] = std::move(bytes);
      continue;
    }
    // Its length as the metadata reached the disk; the data follows by sector.
    const std::string& sized = after[std::uniform_int_distribution<size_t>(0, k)(rng)];
    std::string bytes(sized.size(), '\0');
    std::uniform_int_distribution<size_t> any(0, k);
    std::uniform_real_distribution<double> chance(0, 1);
    size_t page_prefix = 0;
    for (size_t at = 0; at < bytes.size(); at += 512) {
      if (at % 4096 == 0) page_prefix = any(rng);
      const size_t prefix = chance(rng) < how.sector_apart ? any(rng) : page_prefix;
      const std::string& src = after[prefix];
      const size_t n = std::min<size_t>(512, bytes.size() - at);
      // Bytes past the end of that prefix's file were never written: zeros.
      if (at < src.size()) bytes.replace(at, std::min(n, src.size() - at), src, at, std::min(n, src.size() - at));
    }
    out[name] = std::move(bytes);
  }
  return out;
}

inline void write_folder(const std::filesystem::path& dir, const Folder& files) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (auto& [name, bytes] : files) write_whole(dir / name, bytes);
}

}  // namespace powercut
