// Files on file systems other machines share (NFS, SMB, FUSE volumes such as
// GlusterFS). Their clients cache pages and sizes with no tie to byte-range
// locks, and may keep cached pages across opens: what another machine wrote,
// under a lock or not, may never be seen here, and what we wrote may still sit in
// our client when we unlock. So for such files:
//   - reads and writes bypass the client's page cache (O_DIRECT, turned on
//     after the open) where the file system allows it, so every read comes
//     from the server. Dropping the cached pages before each read is not
//     enough alone: a page that another process of this machine is reading in
//     at that moment cannot be dropped, and once in, it holds what the server
//     had when that read began (seen as lost index changes with two writers
//     per client under load). Where direct I/O is refused, at the open or by
//     a read or write, each read drops the pages it covers first, with
//     readahead off;
//   - the size, and a read that comes back short, ask the server again, since
//     the client's idea of the end trails other machines' appends;
//   - before any lock is let go, every such file of the process written since
//     the last time reaches the server (fdatasync): a lock guards more than its
//     own file (the table's header lock guards its index bag too);
//   - on GlusterFS with the quick-read cache (a volume's default), once any lock
//     is taken, every such file of the process has the client drop the copy
//     that cache may hold: it answers reads, direct ones too, with what the file
//     held up to a second before, whatever was written since by others, and
//     appenders reading the record count from it wrote over each other's
//     records (1 to 4 of 4,000 appends lost in 5 of 6 runs). Of what the engine
//     can ask (dropping pages, direct reads, fsync, a lock, a write of the bytes
//     as they are, an allocation of bytes the file has), the client honours
//     only the last: fallocate with FALLOC_FL_KEEP_SIZE over the first byte,
//     which changes nothing in the file. The same is done at each open, so a
//     program sees what others wrote before it opened the file; readers that
//     keep a file open and take no lock may still read data that old there.
// Files on local disks are not registered and pay nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ace::io {

// Whether the file behind fd lives on this machine's own disks or memory.
bool local_file_system(int fd);

// `writable`: a descriptor of the same file open for writing, or -1 (needed
// for the allocation that drops a GlusterFS client's cached copy).
void remote_file_opened(int fd, int writable);
// Another descriptor of the file open for writing, found later.
void remote_file_writable(int fd, int writable);
// Turns on direct I/O for fd; false where the file system refuses it.
bool remote_direct_io(int fd);
// Turns it off again, for a file system that refused a direct read or write.
void remote_buffered_io(int fd);
void remote_file_closed(int fd);
void remote_file_written(int fd);
// Drops the cached pages holding [offset, offset + n).
void remote_forget_cached(int fd, uint64_t offset, size_t n);
// The file's size as the server has it, never less than `cached`; has the
// client's own idea of it brought up to date where the file system can.
uint64_t remote_size(int fd, uint64_t cached);
// Returns 0, or the errno of a failed sync (the unlock must then be reported).
int remote_files_before_unlock();
// After a lock is taken: GlusterFS clients drop their cached copies of every
// such file of the process.
void remote_files_after_lock();

}  // namespace ace::io
