/*
 * Writes output to a temporary file beside its target and renames it into place only once
 * everything has been written, so a run that fails midway leaves an earlier file at that path
 * untouched. Callers write to the stream and must then call finish(); without it the destructor
 * discards the temporary file. For "-" the stream is standard output, which is only flushed and
 * checked. A separate progress line goes to stderr, and only when that is a terminal.
 */
#include "checked_output.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace cli {
namespace {

std::string reason(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

}  // namespace

bool isStandardStream(const std::string& path) { return path == "-"; }

OutputTarget::OutputTarget(const std::string& path) : path_(path), stream_(&std::cout) {
    if (isStandardStream(path)) return;
    // ".NAME.XXXXXX" beside the target, so that the rename stays on one file system.
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.parent_path();
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    errno = 0;
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0) throw OutputError(path + ": cannot write the file" + reason(errno));
    temporary_ = name.data();
    // The permissions a new file gets (or those of the file it replaces),
    // not mkstemp's 0600.
    struct stat existing {};
    mode_t mode;
    if (stat(path.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is set to 0 and put back at once. A mask
        // of 022 gives mode 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(descriptor, mode);
    close(descriptor);
    auto file = std::make_unique<std::ofstream>(temporary_, std::ios::binary | std::ios::trunc);
    if (!*file) {
        const int error = errno;
        // The destructor does not run when a constructor throws, so the temporary file has to be
        // removed here.
        std::remove(temporary_.c_str());
        temporary_.clear();
        throw OutputError(path + ": cannot write the file" + reason(error));
    }
    file_ = std::move(file);
    stream_ = file_.get();
}

OutputTarget::~OutputTarget() {
    file_.reset();
    if (!temporary_.empty()) std::remove(temporary_.c_str());
}

void OutputTarget::finish() {
    if (!file_) {
        checkStandardOutput();
        return;
    }
    auto& file = static_cast<std::ofstream&>(*file_);
    errno = 0;
    // Buffered data may reach the disk only now, so a full disk can first show up here; the check
    // must come before the rename.
    file.close();
    if (!file) throw OutputError(path_ + ": writing the file failed" + reason(errno));
    errno = 0;
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0)
        throw OutputError(path_ + ": cannot put the written file in place" + reason(errno));
    // An empty name tells the destructor that nothing is left to remove. After a failed rename it
    // stays set, and the file is cleaned up.
    temporary_.clear();
}

void checkStandardOutput() {
    errno = 0;
    std::cout.flush();
    const bool lost = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
    if (lost) throw OutputError("cannot write to standard output" + reason(errno));
}

ProgressLine::ProgressLine() : active_(isatty(fileno(stderr)) != 0), width_(80) {
    winsize size{};
    if (active_ && ioctl(fileno(stderr), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) width_ = size.ws_col;
}

void ProgressLine::show(const std::string& text) {
    if (!active_) return;
    // One column short of the width: a full line would move the cursor on.
    const std::size_t room = width_ > 1 ? static_cast<std::size_t>(width_ - 1) : 0;
    const std::string line = text.substr(0, room);
    // Blanks pad the text so that a shorter line covers a longer one: at width 80, 9 characters
    // get 70 blanks.
    std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(room - line.size()), "");
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::clear() {
    if (!active_ || !shown_) return;
    const int room = width_ > 1 ? width_ - 1 : 0;
    std::fprintf(stderr, "\r%*s\r", room, "");
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace cli
