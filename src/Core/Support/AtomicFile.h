#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Writes a file so that a failure never leaves a half-written file or loses
// the one that was there: the bytes go to a new file in the same folder,
// which is flushed to disk and then renamed over the target; the folder is
// flushed after the rename, so a success survives a power loss. An existing
// target keeps its permission bits; a new one gets 0666 less the umask.
// A symbolic link at the path stays: the file it leads to is the one
// replaced (or created), beside itself.
// With `mode` the file has exactly that mode whatever the umask, from its
// creation under the temporary name, before any content is written.
class AtomicFile {
public:
    // Appends bytes; returns false once a write has failed.
    using Sink = std::function<bool(std::string_view bytes)>;

    // `produce` writes the content through the sink. Returns an error text, or
    // nothing on success.
    static std::optional<std::string> write(const std::string& path,
        const std::function<bool(const Sink&)>& produce, std::optional<unsigned> mode = std::nullopt);
    static std::optional<std::string> write(
        const std::string& path, std::string_view bytes, std::optional<unsigned> mode = std::nullopt);

    // The text of a failed write: "Couldn't write “path”: <reason>.", the
    // path's hidden characters escaped (VisibleText).
    static std::string failureMessage(const std::string& path, int error);
};
