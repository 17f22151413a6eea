#pragma once
// The work behind the server procedures that touch the database server's own
// disks (FILEOPERATION, DIRECTORYTEST, LONGTOSHORTFILENAME, SP_FILETOBLOB,
// SP_BLOBTOFILE). The UDR entry points only move values between the engine
// and these functions, so everything here runs without an engine.
//
// Paths are UTF-8 and must be absolute: a relative path would depend on the
// working folder of whichever process hosts the engine. "." and ".." are
// resolved lexically, as the Windows path rules the callers grew up with do;
// then symbolic links are resolved and the path must lie in one of the
// folders of the scope (server_scope.h). The file or folder itself is then
// reached from that folder one name at a time without following any link, so
// a link planted or swapped in between the check and the use leads nowhere.
// Nothing here throws: a refusal or a failure is a 0 result.
#include <functional>
#include <string>
#include <string_view>

#include "database/udr/server_scope.h"

namespace korvel::udr {

// FILEOPERATION: mode "FExist", "FCopy" or "FDel" (case ignored). 1 when the
// file exists, was copied over `path2` (whole or not at all; only a regular
// file is replaced) or was deleted.
int FileOperation(const ServerScope& scope, std::string_view mode, const std::string& path1,
                  const std::string& path2) noexcept;

// DIRECTORYTEST: mode "DExist", "MkDir" (parents included) or "RmDir" (the
// folder with everything in it; never a folder of the scope itself). 1 when
// the folder exists, exists after the call, or was removed.
int DirectoryTest(const ServerScope& scope, std::string_view mode, const std::string& path) noexcept;

// LONGTOSHORTFILENAME: the path as the engine names attached databases:
// absolute, lexically normalised, symbolic links resolved as far as the path
// exists, no trailing "/". Empty for an empty path. It only names a path and
// is not limited to the scope.
std::string LongToShortFileName(const std::string& path) noexcept;

// SP_FILETOBLOB: hands the bytes of a regular file to `sink` piece by piece.
// False when the file cannot be read (nothing, or only a part, was handed
// over). Exceptions thrown by `sink` pass through.
bool ReadFileInPieces(const ServerScope& scope, const std::string& path,
                      const std::function<void(const char*, std::size_t)>& sink);

// SP_BLOBTOFILE: writes the pieces that `nextPiece` hands out (it returns
// false once there are no more) to `path` through a temporary file beside it
// that replaces the target only when everything was written. 1 on success,
// 0 when refused or failed. Exceptions thrown by `nextPiece` pass through and
// leave the target untouched.
int WriteFileFromPieces(const ServerScope& scope, const std::string& path,
                        const std::function<bool(std::string&)>& nextPiece);

}  // namespace korvel::udr
