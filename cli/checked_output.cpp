#include "checked_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace cli {
namespace {

std::string reason(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

}  // namespace

bool isStandardStream(const std::string& path) { return path == "-"; }

OutputTarget::OutputTarget(const std::string& path) : path_(path), stream_(&std::cout) {
    if (isStandardStream(path)) return;
    errno = 0;
    auto file = std::make_unique<std::ofstream>(path);
    if (!*file) throw OutputError(path + ": cannot write the file" + reason(errno));
    file_ = std::move(file);
    stream_ = file_.get();
}

void OutputTarget::finish() {
    if (!file_) {
        checkStandardOutput();
        return;
    }
    auto& file = static_cast<std::ofstream&>(*file_);
    errno = 0;
    file.close();
    if (!file) throw OutputError(path_ + ": writing the file failed" + reason(errno));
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
