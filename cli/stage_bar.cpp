/*
 * Two callbacks share one stage name and fraction. Progress reports store them and ask for a
 * redraw; interrupt polls redraw the last report as time passes, then give the wrapped hook's
 * answer. Both hooks carry a pointer to the bar, so it must outlive their use.
 */
#include "stage_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// The wait before the bar shows, and between two redraws at the polls.
constexpr std::chrono::milliseconds kBarDelay{1000};
constexpr std::chrono::milliseconds kRedrawEvery{100};
constexpr int kBarWidth = 20;

}  // namespace

// The thread that constructs the bar counts as the calling thread in polled().
StageBar::StageBar(bool wanted, bool atOnce)
    : active_(wanted && line_.active()), atOnce_(atOnce), caller_(std::this_thread::get_id()), start_(Clock::now()),
      drawn_(start_) {}

matching::ProgressHook StageBar::progressHook() {
    if (!active_) return {};
    return {&StageBar::told, this};
}

graphmatch::InterruptHook StageBar::interruptHook(const graphmatch::InterruptHook& inner) {
    if (!active_) return inner;
    inner_ = inner;
    return {&StageBar::polled, this};
}

void StageBar::told(void* context, const char* stage, double fraction) {
    auto* bar = static_cast<StageBar*>(context);
    // Compares the text, not the pointer, so a repeated name is no new stage.
    const bool entered = bar->stage_ != stage;
    bar->stage_ = stage;
    bar->fraction_ = std::clamp(fraction, 0.0, 1.0);
    bar->redraw(entered || fraction >= 1.0);
}

bool StageBar::polled(void* context) {
    auto* bar = static_cast<StageBar*>(context);
    // A host's hook may be asked from other threads too; the terminal is
    // written from the calling thread alone.
    if (std::this_thread::get_id() == bar->caller_) bar->redraw(false);
    return bar->inner_.requested && bar->inner_.requested(bar->inner_.context);
}

// `now` skips only the gap between redraws, not the opening wait. A report held back by that wait
// stays stored, and the first poll after it draws it.
void StageBar::redraw(bool now) {
    if (stage_.empty()) return;
    const Clock::time_point at = Clock::now();
    if (!atOnce_ && at - start_ < kBarDelay) return;
    if (!now && at - drawn_ < kRedrawEvery) return;
    drawn_ = at;
    // Rounds down, so the bar fills only at 1.0: 0.999 gives 19 of 20 marks and 99%.
    const int filled = static_cast<int>(std::floor(fraction_ * kBarWidth));
    const long seconds = static_cast<long>(std::chrono::duration<double>(at - start_).count());
    char text[160];
    std::snprintf(text, sizeof text, "graphmatch: %-10s [%s%s] %3d%%  %ld s", stage_.c_str(),
                  std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(kBarWidth - filled), '.').c_str(),
                  static_cast<int>(std::floor(100.0 * fraction_)), seconds);
    line_.show(text);
}

}  // namespace cli
