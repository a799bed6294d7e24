#pragma once

#include "lib/result.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qb::files {

/// The steps of writeFileAtomic, in the order they run.
enum class WriteStep {
    CreateDirs,   ///< the target's folder chain
    CreateTemp,   ///< the temporary sibling, with the old file's mode and owner
    WriteTemp,    ///< all bytes into the temporary file
    SyncTemp,     ///< fsync and close of the temporary file
    Backup,       ///< copy of the existing target, under a temporary name
    NameBackup,   ///< the complete copy takes the backup sibling's name
    Rename,       ///< the one move that replaces the target
    SyncDir,      ///< fsync of the folder, so the move survives a crash
    RemoveBackup, ///< delete the backup (its result is ignored), fsync the folder again
    Done,         ///< before the temporaries of ended processes are swept
};

/// Test hook: called with each step just before it runs. A non-zero answer is an errno value
/// that the step fails with instead of running; a hook may also end the process there.
struct WriteFaults {
    std::function<int(WriteStep)> beforeStep;
};

/// The sibling used while replacing `target`: the file name's last extension replaced (or one
/// appended) by "quillbook.tmp.<pid>.<ms>". A name whose only "." is its first character has
/// no extension.
std::string tempSiblingPath(const std::string &target, long pid, std::uint64_t unixMs);

/// The sibling that holds the old contents during a replace: extension "quillbook.bak".
std::string backupSiblingPath(const std::string &target);

/// Replaces `target` with `bytes` so that it holds either the old or the new contents at every
/// moment, also across a crash: the bytes go to a flushed temporary sibling, the old file is
/// copied to the backup sibling, one rename replaces the target, and the folder is flushed
/// before the call answers. Missing folders are created. A symbolic link is written through:
/// its final target is replaced and the link stays. The new file keeps the old one's mode and,
/// where allowed, its owner. A target, a stale backup or a folder with no write bit is refused
/// with the permission text even for root. The backup takes its name only once it is a whole
/// copy, and a successful save removes this target's temporaries left by processes that no
/// longer run (a save that was killed). Failures read "<system message> (os error N)".
Result<> writeFileAtomic(const std::string &target, std::string_view bytes, const WriteFaults *faults = nullptr);

} // namespace qb::files
