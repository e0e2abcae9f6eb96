#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The private folder that holds a live capture's FIFO and the root helper's
// report files. The application makes it in the user's temporary folder (on
// macOS the per-user folder under /private/var/folders/); the helper, running
// as root, accepts only a folder that lies there. Both ask the one rule here,
// mayHoldCaptureFolders, so the window never makes a folder the helper refuses.
namespace CaptureFolder {

inline constexpr std::string_view kNamePrefix = "Quessabrin-live-";

// Whether a capture folder may lie in the folder whose real path (no
// symbolic links, no "." or "..") is `realParent`: /tmp, the runtime folder
// /run/user/<owner> of the folder's owner, or a folder beneath either.
// Nowhere else: the helper, as root, writes its reports into the folder.
bool mayHoldCaptureFolders(std::string_view realParent, uid_t owner);

// $XDG_RUNTIME_DIR when it is a folder owned by this user with mode 0700
// that may hold capture folders, else "/tmp".
std::string userTemporaryFolder();

struct Created {
    std::string path; // the folder made, or the last name tried
    int error = 0; // 0 on success; EEXIST when every name drawn was taken
};

// Makes "<parent>/Quessabrin-live-" + 8 hexadecimal digits of a new UUID with
// a plain mkdir at mode 0700 (whatever the umask), never with intermediate
// folders. A name that exists is never reused, since someone may have planted
// it: a fresh one is drawn, up to 16 times.
Created create(const std::string& parent);

// Why the open capture folder `dirFD`, owned by `owner`, may not be used,
// by its real path as the kernel knows it (F_GETPATH on macOS), so a renamed
// or swapped path cannot fool it; none when its parent may hold capture
// folders. The reason names the folder, for the user.
std::optional<std::string> refusal(int dirFD, uid_t owner);

// The real path of an open descriptor, if the kernel tells it.
std::optional<std::string> pathOf(int fd);

} // namespace CaptureFolder
