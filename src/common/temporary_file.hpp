// temporary_file.hpp - a new file under a hidden name beside the name it is to be renamed to
//
// Both programs write an output under a temporary name in the output's own folder and rename it
// over the final name once it is whole: a reader, a crash or another run at the same time sees
// the old file or the new one, never a part. The rename never crosses file systems, since the
// folder is the same, and the hidden name keeps a listing to finished files.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tilegrab {

// The temporary name for `final_name` (one path component): "." + final_name + "." + the six
// characters of `unique`, with final_name cut short (at a character's start, in UTF-8) so that
// the whole is at most `name_max` bytes. Any name a folder takes thus has a temporary name there.
std::string temporary_name(std::string_view final_name, std::string_view unique,
                           std::size_t name_max);

// The six characters that make the attempt numbered `attempt` of this process unique.
std::string unique_characters(std::uint64_t attempt);

// Where `final_path` (raw bytes) splits: everything up to and including its last '/', and the
// name after it.
struct PathParts {
  std::string_view folder;  // "" for a name in the current folder
  std::string_view name;
};
PathParts split_final_path(std::string_view final_path);

// Makes something at a temporary path beside `final_path`: calls `make(path, context)`, which
// returns 0 or more on success and -1 with errno set on failure, with temporary names until one
// is free (a make that fails with EEXIST is tried again under another name). Where the name would
// be longer than the folder takes (NAME_MAX, from pathconf) or the path longer than PATH_MAX, it
// is made shorter. Returns what `make` returned last, with the path it was given in
// `temporary_path`.
using MakeAtPath = int (*)(const char* path, void* context);
int make_beside(std::string_view final_path, std::string& temporary_path, MakeAtPath make,
                void* context);

// A file created afresh (O_EXCL) for `access` (O_WRONLY or O_RDWR) beside `final_path`, under a
// temporary name no other file has, with the permissions a new file gets (0666 less the umask).
// Where the name would be longer than the folder takes (NAME_MAX, from pathconf), it is made
// shorter. Returns the descriptor and writes the path into `temporary_path`, or returns -1 with
// errno set as open() set it. Where the temporary path would pass PATH_MAX, the name is made
// shorter too.
int create_temporary_beside(std::string_view final_path, std::string& temporary_path,
                            int access = O_WRONLY);

// Gives the new file at `descriptor` the owner and permissions of the file `replaced`, as far as
// the process may: only root may give a file away, a group of its own any owner may set. What
// cannot be kept is let go: the file is written all the same.
void keep_owner_and_permissions(int descriptor, const struct stat& replaced);

// The permissions open() gives a new file of mode 0666 under this process's umask. The umask is
// read once, on the first call; call it first before other threads create files.
mode_t new_file_permissions();

}  // namespace tilegrab
