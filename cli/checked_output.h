// Output that reports its failures: files written whole or not at all (a
// temporary beside the target, renamed over it once complete) with the reason
// of a failure, standard output checked after writing, and the progress line
// on the terminal.
#pragma once

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

namespace cli {

// Output that cannot be written (the program exits with 4).
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "-" names standard output.
bool isStandardStream(const std::string& path);

// A destination for one output: standard output for "-", else the file. A
// file is written to a temporary of a unique name in the same folder, which
// finish() renames over the target; on any failure, or when the target is
// dropped unfinished, the temporary is removed and a previous file of that
// name stays as it was. Failures are OutputErrors naming the file and the
// reason.
class OutputTarget {
public:
    explicit OutputTarget(const std::string& path);
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;
    std::ostream& stream() { return *stream_; }
    // Flushes (and closes and puts in place a file); an OutputError if
    // anything written was lost.
    void finish();

private:
    std::string path_;
    std::string temporary_;  // "" once renamed or removed
    std::unique_ptr<std::ostream> file_;
    std::ostream* stream_;
};

// Flushes standard output; an OutputError if a write to it failed (a full
// disk, a closed descriptor). Call after every block of output that matters.
void checkStandardOutput();

// The progress line on standard error, when it is a terminal: each line
// replaces the last, cut to the terminal's width so that it never wraps.
class ProgressLine {
public:
    ProgressLine();
    bool active() const { return active_; }
    void show(const std::string& text);
    void clear();

private:
    bool active_;
    int width_;
    bool shown_ = false;
};

}  // namespace cli
