// Output that reports its failures and respects what it names: the outputs
// of one run written completely first and then put in place together, with
// the reason of a failure; standard output checked after writing; and the
// progress line on the terminal.
#pragma once

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// Output that cannot be written (the program exits with 4).
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "-" names standard output.
bool isStandardStream(const std::string& path);

// Gives a closed standard stream (0, 1 or 2) a descriptor that fails every
// read or write, so that no file the program opens takes its number and
// receives what was meant for the stream. Call first thing in main().
void reserveStandardDescriptors();

class Output;

// The outputs of one run, put in place together by commit(). By what each
// name is (a symbolic link counts as the file it leads to):
// - a regular file, or a name still free: written to a temporary of a unique
//   name beside it (".NAME.XXXXXX"), given the file's owner, group and
//   permissions, and renamed over it; a file with other hard links, or whose
//   owner a new file cannot be given, is rewritten in place instead (from
//   content kept in memory, its space reserved first); one that may not be
//   written is refused;
// - "-", a device, a FIFO, a socket or a /proc/PID/fd link (/dev/stdout, a
//   process substitution): written straight through from content kept in
//   memory, never replaced; a /proc/self/fd/N link writes to descriptor N
//   itself, as "-" does to descriptor 1.
// Until commit() nothing is changed; dropping the set unfinished removes the
// temporaries. Failures are OutputErrors naming the output and the reason.
class OutputSet {
public:
    OutputSet();
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Adds an output to `path` and returns the stream for its content.
    // Opening a FIFO waits for its reader; a signal ends the wait
    // (graphmatch::Interrupted).
    std::ostream& add(const std::string& path);

    // Completes every temporary, then, if no signal has arrived, writes the
    // straight-through outputs, rewrites the files written in place and
    // renames the temporaries, with SIGINT, SIGTERM and SIGHUP held until
    // all are done. A failure before the straight-through writes leaves
    // every destination as it was; after it, those already written stay
    // written (they cannot be taken back) and the files keep their previous
    // contents.
    void commit();

private:
    std::vector<std::unique_ptr<Output>> outputs_;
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
