#include "checked_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "interrupt_signal.h"

namespace cli {
namespace {

std::string reason(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

// statfs's f_type of the proc file system.
constexpr long kProcFileSystem = 0x9fa0;
// Links followed before a name counts as a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

std::string folderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

bool onProcFileSystem(const std::string& folder) {
    struct statfs system {};
    return statfs(folder.c_str(), &system) == 0 && static_cast<long>(system.f_type) == kProcFileSystem;
}

// N when `path` is /proc/self/fd/N (however the folder is spelt), else -1.
int ownDescriptorNamed(const std::string& path) {
    namespace fs = std::filesystem;
    const std::string name = fs::path(path).filename().string();
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) return -1;
    std::error_code error, ownError;
    const fs::path folder = fs::canonical(folderOf(path), error);
    const fs::path own = fs::canonical("/proc/self/fd", ownError);
    if (error || ownError || folder != own) return -1;
    return std::stoi(name);
}

}  // namespace

bool isStandardStream(const std::string& path) { return path == "-"; }

void reserveStandardDescriptors() {
    for (int stream = 0; stream <= 2; ++stream) {
        if (fcntl(stream, F_GETFD) >= 0 || errno != EBADF) continue;
        // Opened for the other direction than the stream's, so that using
        // it fails as with the closed descriptor (EBADF).
        const int placeholder = open("/dev/null", (stream == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (placeholder >= 0 && placeholder != stream) {
            dup2(placeholder, stream);
            close(placeholder);
        }
    }
}

// One output of an OutputSet (see there for the ways).
class Output {
public:
    explicit Output(const std::string& path);
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::ostream& stream() { return way_ == Way::Replace ? static_cast<std::ostream&>(file_) : buffer_; }
    // The temporary closed and checked, or the space of a rewrite reserved.
    void complete();
    bool straightThrough() const { return way_ == Way::Through; }
    bool rewritten() const { return way_ == Way::Rewrite; }
    void writeThrough(const sigset_t& waitMask);
    void putInPlace();

private:
    enum class Way { Replace, Rewrite, Through };

    void openThrough(const std::string& target);
    bool makeTemporary(const std::string& target, const struct stat* existing);
    [[noreturn]] void fail(const std::string& what, int error) const;

    std::string path_;  // as named on the command line
    Way way_ = Way::Through;
    // Replace: the temporary and the file it is renamed over.
    std::string temporary_, target_;
    std::unique_ptr<RegisteredTemporary> registered_;
    std::ofstream file_;
    // Rewrite and Through: the content and the descriptor it goes to.
    std::ostringstream buffer_;
    std::string content_;
    int descriptor_ = -1;
    bool closeDescriptor_ = false;  // opened here, not one of the process's own
    bool truncate_ = false;         // a regular file reached through /proc
};

void Output::fail(const std::string& what, int error) const {
    if (isStandardStream(path_)) throw OutputError("cannot write to standard output" + reason(error));
    throw OutputError(path_ + ": " + what + reason(error));
}

Output::Output(const std::string& path) : path_(path) {
    if (isStandardStream(path)) {
        descriptor_ = STDOUT_FILENO;
        return;
    }
    // The last component's links followed one at a time, as open() would,
    // so that the file a link leads to is the one replaced; a link into
    // /proc (/dev/stdout, /dev/fd/N) is a descriptor, not a file to replace.
    std::string target = path;
    for (int links = 0;; ++links) {
        if (onProcFileSystem(folderOf(target))) {
            openThrough(target);
            return;
        }
        struct stat status {};
        if (lstat(target.c_str(), &status) != 0) {
            if (errno != ENOENT) fail("cannot write the file", errno);
            makeTemporary(target, nullptr);
            return;
        }
        if (S_ISLNK(status.st_mode)) {
            if (links == kMaxLinks) fail("cannot write the file", ELOOP);
            std::vector<char> text(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1);
            const ssize_t length = readlink(target.c_str(), text.data(), text.size());
            if (length <= 0 || static_cast<std::size_t>(length) >= text.size())
                fail("cannot write the file", length < 0 ? errno : length == 0 ? ENOENT : ENAMETOOLONG);
            const std::string next(text.data(), static_cast<std::size_t>(length));
            target = next[0] == '/' ? next : (std::filesystem::path(folderOf(target)) / next).string();
            continue;
        }
        if (!S_ISREG(status.st_mode)) {
            openThrough(target);
            return;
        }
        // A file the user may not write is not replaced behind their back.
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) fail("cannot write the file", errno);
        if (status.st_nlink == 1 && makeTemporary(target, &status)) return;
        way_ = Way::Rewrite;
        descriptor_ = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (descriptor_ < 0) fail("cannot write the file", errno);
        closeDescriptor_ = true;
        return;
    }
}

void Output::openThrough(const std::string& target) {
    way_ = Way::Through;
    if (const int own = ownDescriptorNamed(target); own >= 0) {
        const int flags = fcntl(own, F_GETFL);
        if (flags < 0) fail("cannot write the file", errno);
        if ((flags & O_ACCMODE) == O_RDONLY) fail("cannot write the file", EBADF);
        descriptor_ = own;
        return;
    }
    struct stat status {};
    if (stat(target.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
        // A FIFO's open waits for a reader, which may never come: asked
        // without waiting instead, again every few milliseconds, so that a
        // signal, whenever it arrives, ends the wait.
        for (;;) {
            stopIfInterrupted();
            descriptor_ = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (descriptor_ >= 0 || errno != ENXIO) break;
            const timespec pause{0, 5'000'000};
            nanosleep(&pause, nullptr);
        }
        if (descriptor_ >= 0) fcntl(descriptor_, F_SETFL, fcntl(descriptor_, F_GETFL) & ~O_NONBLOCK);
    } else {
        while ((descriptor_ = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC)) < 0 && errno == EINTR) {
        }
    }
    if (descriptor_ < 0) fail("cannot write the file", errno);
    closeDescriptor_ = true;
    truncate_ = fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode);
}

// A temporary beside `target`, with the permissions (and owner) a new file
// gets or those of the file it replaces. False, with nothing left, when
// the file exists and the temporary cannot be made or given its owner:
// the file is then rewritten in place.
bool Output::makeTemporary(const std::string& target, const struct stat* existing) {
    const std::filesystem::path name(target);
    // ".NAME.XXXXXX" beside the target, so that the rename stays on one file system.
    std::string pattern = (std::filesystem::path(folderOf(target)) / ("." + name.filename().string() + ".XXXXXX")).string();
    errno = 0;
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        if (existing) return false;
        fail("cannot write the file", errno);
    }
    temporary_ = pattern;
    registered_ = std::make_unique<RegisteredTemporary>(temporary_);
    const auto drop = [&] {
        close(descriptor);
        std::remove(temporary_.c_str());
        registered_.reset();
        temporary_.clear();
    };
    mode_t mode;
    if (existing) {
        struct stat made {};
        if (fstat(descriptor, &made) != 0 ||
            ((made.st_uid != existing->st_uid || made.st_gid != existing->st_gid) &&
             fchown(descriptor, existing->st_uid, existing->st_gid) != 0)) {
            drop();
            return false;
        }
        mode = existing->st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // After fchown, which clears the set-user and set-group bits.
    fchmod(descriptor, mode);
    close(descriptor);
    file_.open(temporary_, std::ios::binary | std::ios::trunc);
    if (!file_) {
        const int error = errno;
        std::remove(temporary_.c_str());
        registered_.reset();
        temporary_.clear();
        fail("cannot write the file", error);
    }
    way_ = Way::Replace;
    target_ = target;
    return true;
}

Output::~Output() {
    if (file_.is_open()) file_.close();
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    if (closeDescriptor_ && descriptor_ >= 0) close(descriptor_);
}

void Output::complete() {
    if (way_ == Way::Replace) {
        errno = 0;
        file_.close();
        if (!file_) fail("writing the file failed", errno);
        return;
    }
    content_ = buffer_.str();
    if (way_ != Way::Rewrite || content_.empty()) return;
    // The rewrite must not stop half-way for want of room: the size limit
    // checked and the blocks reserved before anything is written.
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && content_.size() > limit.rlim_cur)
        fail("writing the file failed", EFBIG);
#ifdef FALLOC_FL_KEEP_SIZE
    if (fallocate(descriptor_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(content_.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        fail("writing the file failed", errno);
#endif
}

void Output::writeThrough(const sigset_t& waitMask) {
    if (isStandardStream(path_)) checkStandardOutput();  // what the program printed before comes first
    if (truncate_ && ftruncate(descriptor_, 0) != 0) fail("writing the file failed", errno);
    const char* data = content_.data();
    std::size_t left = content_.size();
    while (left > 0) {
        // Waits with the signals let in, so that a repeated one still ends a
        // program whose reader has stopped reading; a write of at most
        // PIPE_BUF bytes to a pipe that polls writable does not block.
        pollfd ready{descriptor_, POLLOUT, 0};
        const int polled = ppoll(&ready, 1, nullptr, &waitMask);
        if (polled < 0 && errno != EINTR) fail("writing the file failed", errno);
        if (polled <= 0) continue;
        if (ready.revents & POLLNVAL) fail("writing the file failed", EBADF);
        const ssize_t written = write(descriptor_, data, left < PIPE_BUF ? left : PIPE_BUF);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            fail("writing the file failed", errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (closeDescriptor_) {
        closeDescriptor_ = false;
        if (close(descriptor_) != 0 && errno != EINTR) fail("writing the file failed", errno);
    }
}

void Output::putInPlace() {
    if (way_ == Way::Rewrite) {
        std::size_t done = 0;
        while (done < content_.size()) {
            const ssize_t written =
                pwrite(descriptor_, content_.data() + done, content_.size() - done, static_cast<off_t>(done));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) fail("writing the file failed", written < 0 ? errno : EIO);
            done += static_cast<std::size_t>(written);
        }
        if (ftruncate(descriptor_, static_cast<off_t>(content_.size())) != 0) fail("writing the file failed", errno);
        closeDescriptor_ = false;
        if (close(descriptor_) != 0 && errno != EINTR) fail("writing the file failed", errno);
        return;
    }
    errno = 0;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) fail("cannot put the written file in place", errno);
    temporary_.clear();
    registered_.reset();
}

OutputSet::OutputSet() = default;
OutputSet::~OutputSet() = default;

std::ostream& OutputSet::add(const std::string& path) {
    outputs_.push_back(std::make_unique<Output>(path));
    return outputs_.back()->stream();
}

void OutputSet::commit() {
    for (const auto& output : outputs_) output->complete();
    stopIfInterrupted();
    const SignalsHeld held;
    // Those that can fail half-way, and cannot be taken back, first; the
    // renames, which do not, last.
    for (const auto& output : outputs_)
        if (output->straightThrough()) output->writeThrough(held.waitMask());
    for (const auto& output : outputs_)
        if (output->rewritten()) output->putInPlace();
    for (const auto& output : outputs_)
        if (!output->straightThrough() && !output->rewritten()) output->putInPlace();
    outputs_.clear();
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
