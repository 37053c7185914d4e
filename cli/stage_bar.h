// The program's progress on standard error while a match runs: the stage
// and a bar of its share done, on the progress line (checked_output.h), on a
// terminal only, and only once the match has run for over a second, or at
// once where the sets are large enough that it will.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "base/progress.h"
#include "checked_output.h"
#include "interrupt.h"

namespace cli {

// Sets of at least this many points (the larger of the two) show the bar
// from the start.
constexpr int kBarAtOncePoints = 10000;

class StageBar {
public:
    // `wanted` false (--quiet) shows nothing; `atOnce` skips the wait of a
    // second.
    StageBar(bool wanted, bool atOnce);
    ~StageBar() { clear(); }
    StageBar(const StageBar&) = delete;
    StageBar& operator=(const StageBar&) = delete;

    // The hook that the pipeline tells its stages.
    matching::ProgressHook progressHook();

    // `inner` with the bar redrawn at each of its polls on the calling
    // thread, so that the time shown moves on within a long stage.
    graphmatch::InterruptHook interruptHook(const graphmatch::InterruptHook& inner);

    // Takes the line off the terminal, before other text goes there.
    void clear() { line_.clear(); }

private:
    static void told(void* context, const char* stage, double fraction);
    static bool polled(void* context);
    void redraw(bool now);

    ProgressLine line_;
    bool active_;
    bool atOnce_;
    std::thread::id caller_;
    std::chrono::steady_clock::time_point start_, drawn_;
    std::string stage_;
    double fraction_ = 0.0;
    graphmatch::InterruptHook inner_;
};

}  // namespace cli
