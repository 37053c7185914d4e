#include "memory/out_of_memory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef __unix__
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "affinities/sampling.h"

namespace matching {
namespace {

// Bytes per item at each stage's peak, from peak resident sizes of the
// program (/usr/bin/time -f %M) on sets of 10 to 60 against 60 to 250
// points, 400 to 5,000 sampled and 1,000 to 20,000 on the large path; see
// doc/failures.md.
constexpr double kBase = 5e6;                   // the program itself
constexpr double kPerTriple = 80.0;             // a set-2 triangle: vertices, descriptor, its copy, tree, order
constexpr double kPerEntry = 20.0;              // an affinity entry: three indices and a value
constexpr double kPerMatcherEntry = 70.0;       // an entry while the matcher and the search on it run
constexpr double kPerSampledDescriptor = 16.0;  // of the budget, with the pairs listed and the tree
constexpr double kPerLargePoint = 1500.0;       // the large path per point of either set, its entries included

double triples(double n) { return n * (n - 1) * (n - 2) / 6.0; }

// Affinity entries of one orientation under the settings chosen for the sizes.
double entries(int n1, int n2, const PipelineParameters& p) {
    const Settings s = chooseSettings(n1, n2, p);
    double listed;
    if (s.sampled) listed = n1 * (s.nearestFirst * (s.nearestFirst - 1) / 2.0 + s.trianglesPerPoint);
    else listed = s.allFirst ? triples(n1) : static_cast<double>(s.trianglesPerPoint) * n1;
    return listed * s.neighbours;
}

// Two significant digits, 5 or more counted up.
double twoDigits(double value) {
    if (!(value > 0)) return 0;
    const double unit = std::pow(10.0, std::floor(std::log10(value)) - 1);
    return std::round(value / unit) * unit;
}

}  // namespace

double memoryEstimate(MemoryStage stage, int n1, int n2, const PipelineParameters& p) {
    const double orientations = p.allowMirror ? 2 : 1;
    switch (stage) {
        case MemoryStage::SecondSetTriangles:
            return kBase + kPerTriple * triples(n2) + kPerEntry * orientations * entries(n1, n2, p);
        case MemoryStage::SampledTriangles:
            return kBase + kPerSampledDescriptor * p.sampledDescriptors +
                   kPerEntry * orientations * entries(n1, n2, p);
        case MemoryStage::Matcher:
            return kBase + (kPerMatcherEntry + kPerEntry * (orientations - 1)) * entries(n1, n2, p) +
                   3 * 8.0 * n1 * n2;
        case MemoryStage::LargeSets:
            // The seed, a small problem, and then what grows with the sets:
            // the entries are at most kMostEntriesPerTriangle per triangle
            // and kLargeEntryBudget in all, so that every set fits in a few
            // gigabytes; this is their typical count.
            return kBase + kPerTriple * triples(seedSecondSize(n1, n2)) +
                   kPerLargePoint * (static_cast<double>(n1) + n2);
    }
    return 0;
}

const char* stageName(MemoryStage stage) {
    switch (stage) {
        case MemoryStage::SecondSetTriangles: return "describing set 2's triangles";
        case MemoryStage::SampledTriangles: return "describing set 2's sampled triangles";
        case MemoryStage::Matcher: return "in the matcher";
        case MemoryStage::LargeSets: return "matching the large sets";
    }
    return "";
}

std::string aboutBytes(double bytes) {
    static const char* const kUnits[] = {"bytes", "KB", "MB", "GB", "TB", "PB"};
    int unit = 0;
    double shown = twoDigits(bytes);
    while (shown >= 1000 && unit < 5) {
        bytes /= 1000;
        shown = twoDigits(bytes);
        ++unit;
    }
    char text[48];
    std::snprintf(text, sizeof text, shown < 10 && unit > 0 ? "about %.1f %s" : "about %.0f %s", shown, kUnits[unit]);
    return text;
}

OutOfMemory::OutOfMemory(MemoryStage stage, int n1, int n2, const PipelineParameters& p)
    : OutOfMemory(stage, memoryEstimate(stage, n1, n2, p), n1, n2, p) {}

OutOfMemory::OutOfMemory(MemoryStage stage, double bytes, int n1, int n2, const PipelineParameters& p)
    : stage_(stage), bytes_(bytes), neighbours_(0), descriptors_(0) {
    // The way out needs a quarter of the memory that failed.
    const double budget = bytes_ / 4;
    const double orientations = p.allowMirror ? 2 : 1;
    const double entryBytes = kPerEntry * orientations * entries(n1, n2, p);
    const double setTwoBytes =
        stage == MemoryStage::SecondSetTriangles ? kPerTriple * triples(n2) : kPerSampledDescriptor * p.sampledDescriptors;
    if ((stage == MemoryStage::SecondSetTriangles || stage == MemoryStage::SampledTriangles) &&
        setTwoBytes < entryBytes) {
        // Most of it is the entries of set 1's triangles: fewer of them.
        neighbours_ = std::max(1, chooseSettings(n1, n2, p).neighbours / 4);
    } else if (stage == MemoryStage::SecondSetTriangles || stage == MemoryStage::SampledTriangles) {
        PipelineParameters sampled = p;
        sampled.sampledDescriptors = 0;
        const double fixed = memoryEstimate(MemoryStage::SampledTriangles, n1, n2, sampled);
        descriptors_ = twoDigits(std::max(1e5, (budget - fixed) / kPerSampledDescriptor));
        if (stage == MemoryStage::SampledTriangles) descriptors_ = std::min(descriptors_, twoDigits(p.sampledDescriptors / 4));
    } else if (stage == MemoryStage::Matcher) {
        neighbours_ = std::max(1, chooseSettings(n1, n2, p).neighbours / 4);
    }
    text_ = message(FrontEnd::Program);
}

namespace {

// A number from the first line of a file, or infinity when there is none
// (no such file, or "max").
double firstNumber(const char* path) {
    std::FILE* file = std::fopen(path, "r");
    if (!file) return HUGE_VAL;
    double value = HUGE_VAL;
    if (std::fscanf(file, "%lf", &value) != 1) value = HUGE_VAL;
    std::fclose(file);
    return value;
}

// The value of a "Name: N kB" line of /proc/meminfo, in bytes.
double memInfo(const char* name) {
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file) return HUGE_VAL;
    char key[64];
    double value = 0.0;
    double found = HUGE_VAL;
    while (std::fscanf(file, "%63s %lf kB", key, &value) == 2)
        if (std::strncmp(key, name, sizeof key) == 0) {
            found = value * 1024.0;
            break;
        }
    std::fclose(file);
    return found;
}

// The cgroup v2 folder of this process, from /proc/self/cgroup ("0::/PATH").
std::string cgroupFolder() {
    std::FILE* file = std::fopen("/proc/self/cgroup", "r");
    if (!file) return "";
    char line[4096];
    std::string folder;
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, "0::", 3) == 0) {
            folder = line + 3;
            while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
            break;
        }
    std::fclose(file);
    return folder.empty() ? "" : "/sys/fs/cgroup" + folder;
}

}  // namespace

double availableMemory() {
    double available = memInfo("MemAvailable:");
#ifdef __unix__
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // The address space in use, from the first field of /proc/self/statm (pages).
        const double pages = firstNumber("/proc/self/statm");
        const double used = std::isfinite(pages) ? pages * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0.0;
        available = std::min(available, static_cast<double>(limit.rlim_cur) - used);
    }
#endif
    const std::string folder = cgroupFolder();
    if (!folder.empty()) {
        const double most = firstNumber((folder + "/memory.max").c_str());
        const double current = firstNumber((folder + "/memory.current").c_str());
        if (std::isfinite(most) && std::isfinite(current)) available = std::min(available, most - current);
    }
    return std::max(0.0, available);
}

void reserveMemory(MemoryStage stage, double bytes, int n1, int n2, const PipelineParameters& parameters) {
    if (bytes > availableMemory()) throw OutOfMemory(stage, bytes, n1, n2, parameters);
}

std::string OutOfMemory::message(FrontEnd frontEnd) const {
    const auto option = [frontEnd](ParameterField field, double value) {
        return optionText(frontEnd, optionOf(field), std::round(value));
    };
    const std::string sampledDescriptors = option(&PipelineParameters::sampledDescriptors, descriptors_);
    std::string text = std::string("out of memory ") + stageName(stage_) + " (" + aboutBytes(bytes_) + "): ";
    const std::string fewerEntries =
        "give smaller sets, or fewer entries: " + option(&PipelineParameters::neighbours, neighbours_);
    if (neighbours_ > 0) return text + fewerEntries;
    switch (stage_) {
        case MemoryStage::SecondSetTriangles:
            return text + "give a smaller set 2, or sample its triangles: " +
                   option(&PipelineParameters::allTriplesMaxPoints, 0) +
                   (frontEnd == FrontEnd::Program ? " " : ", ") + sampledDescriptors;
        case MemoryStage::SampledTriangles:
            return text + "give a smaller set 2, or sample fewer of its triangles: " + sampledDescriptors;
        case MemoryStage::Matcher:
        case MemoryStage::LargeSets: break;
    }
    return text + "give smaller sets";
}

}  // namespace matching
