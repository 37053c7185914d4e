// Where a match is while it runs, for a front end that shows it (the
// program's bar, Python's and MATLAB's lines): the pipeline names each stage
// as it enters it and says how much of it is done.
#pragma once

namespace matching {

// report(context, stage, fraction): `stage` is the stage's name ("describe",
// "affinities", "matcher", "search", "polish", "report"; on the large path
// "seed", "growth", "candidates", "matcher", "search"), `fraction` the share
// of it done, 0 when it starts and 1 when it ends, in between where it counts
// its work. Called on the thread that called the pipeline only, never from
// the threads that parallel.h starts, between parts of the work; a stage may
// be entered again (once per orientation of set 2, once per round). The
// hook reads nothing of the work and changes no result bit.
struct ProgressHook {
    void (*report)(void* context, const char* stage, double fraction) = nullptr;
    void* context = nullptr;

    bool installed() const { return report != nullptr; }
    void operator()(const char* stage, double fraction) const {
        if (report) report(context, stage, fraction);
    }
};

}  // namespace matching
