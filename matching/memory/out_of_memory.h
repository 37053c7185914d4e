// An allocation of the pipeline that failed, said in the words a caller can
// act on: the stage that needed the memory, about how much, and the way to
// a problem that needs less, with the option names of each front end.
#pragma once

#include <new>
#include <string>

#include "base/options.h"
#include "base/parameters.h"

namespace matching {

// The stages whose memory grows with the problem.
enum class MemoryStage {
    SecondSetTriangles,  // every triangle of set 2: descriptors, search tree, affinities
    SampledTriangles,    // set 2's sampled triangles, in the descriptor budget
    Matcher,             // the dense matcher's arrays and the search on the score
    LargeSets,           // the seed-and-grow path
};

// What the process holds at the peak of `stage` on sets of n1 <= n2 points
// (the pipeline's order), in bytes: within a factor of about 2 of the
// measured peak (doc/failures.md).
double memoryEstimate(MemoryStage stage, int n1, int n2, const PipelineParameters& parameters);

// "describing set 2's triangles", ...
const char* stageName(MemoryStage stage);

// "about 1.9 GB": two significant digits, decimal units.
std::string aboutBytes(double bytes);

class OutOfMemory : public std::bad_alloc {
public:
    OutOfMemory(MemoryStage stage, int n1, int n2, const PipelineParameters& parameters);
    // The same, for a stage that needs `bytes` (measured from the data).
    OutOfMemory(MemoryStage stage, double bytes, int n1, int n2, const PipelineParameters& parameters);

    MemoryStage stage() const { return stage_; }
    double bytes() const { return bytes_; }
    // "out of memory describing set 2's triangles (about 190 MB): give a
    // smaller set 2, or sample its triangles: --all-triples-max-points 0
    // --sampled-descriptors 3100000", the options as `frontEnd` writes them.
    std::string message(FrontEnd frontEnd) const;
    // The program's message.
    const char* what() const noexcept override { return text_.c_str(); }

private:
    MemoryStage stage_;
    double bytes_;
    int neighbours_;      // the fewer neighbours suggested, 0: a smaller set 2 or sampling instead
    double descriptors_;  // the descriptor budget suggested for the sampled path
    std::string text_;
};

// The bytes this process may still allocate: the least of the room under
// its address-space limit (RLIMIT_AS), under its cgroup's memory.max (v2)
// and the system's available memory (MemAvailable); infinite where none of
// them is known.
double availableMemory();

// Throws OutOfMemory for `stage`, needing `bytes`, when they are more than
// availableMemory(): a stage whose memory the data decide is refused before
// it allocates, rather than found too large after minutes of work (or
// ended by the system's out-of-memory killer).
void reserveMemory(MemoryStage stage, double bytes, int n1, int n2, const PipelineParameters& parameters);

// f(), with a failed allocation in it reported as an OutOfMemory of `stage`
// (one already reported by an inner stage passes unchanged).
template <class F>
auto duringStage(MemoryStage stage, int n1, int n2, const PipelineParameters& parameters, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const OutOfMemory&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(stage, n1, n2, parameters);
    }
}

}  // namespace matching
