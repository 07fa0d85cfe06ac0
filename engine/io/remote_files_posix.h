// Files on file systems other machines share (NFS, SMB, FUSE volumes such as
// GlusterFS). Their client caches, the kernel's page cache among them, are not
// tied to byte-range locks: what another machine wrote before it unlocked may
// still be unread here, and what we wrote may still sit in our client when we
// unlock. Every lock the engine takes guards data in more than one file (the
// table's header lock guards its index bag too), so the rules apply to all such
// files of the process at once:
//   - after any lock is taken, drop the cached pages of every such file, so the
//     reads that follow go to the server;
//   - before any lock is let go, make every such file written since the last time
//     reach the server (fdatasync).
// Files on local disks are not registered and pay nothing.
#pragma once

namespace ace::io {

// Whether the file behind fd lives on this machine's own disks or memory.
bool local_file_system(int fd);

void remote_file_opened(int fd);
void remote_file_closed(int fd);
void remote_file_written(int fd);
// Returns 0, or the errno of a failed sync (the unlock must then be reported).
int remote_files_before_unlock();
void remote_files_after_lock();

}  // namespace ace::io
