#include "base/parallel.h"

#include <algorithm>
#include <fstream>
#include <string>

#if defined(__linux__)
#include <sched.h>
#endif

namespace matching {
namespace {

#if defined(__linux__)
// The processors that a cgroup's cpu.max ("QUOTA PERIOD", or "max PERIOD"
// for none) allows, rounded up; 0 for no limit or an unreadable file.
int quotaProcessors(const std::string& file) {
    std::ifstream in(file);
    std::string quota;
    long long period = 0;
    if (!(in >> quota >> period) || quota == "max" || period <= 0) return 0;
    long long allowed = 0;
    try {
        allowed = std::stoll(quota);
    } catch (const std::exception&) {
        return 0;
    }
    if (allowed <= 0) return 0;
    return static_cast<int>(std::min<long long>((allowed + period - 1) / period, 1 << 20));
}

// The lowest quota of the process's cgroup v2 ("0::/path" in /proc/self/cgroup)
// and of the groups above it; 0 when none sets one.
int cgroupProcessors() {
    std::ifstream in("/proc/self/cgroup");
    std::string line, path;
    while (std::getline(in, line))
        if (line.rfind("0::", 0) == 0) path = line.substr(3);
    if (path.empty() || path[0] != '/') return 0;
    int lowest = 0;
    for (;;) {
        const int here = quotaProcessors("/sys/fs/cgroup" + (path == "/" ? std::string() : path) + "/cpu.max");
        if (here > 0 && (lowest == 0 || here < lowest)) lowest = here;
        if (path == "/") break;
        const std::size_t slash = path.find_last_of('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return lowest;
}
#endif

}  // namespace

int usableProcessors() {
    int count = 0;
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) count = CPU_COUNT(&set);
#endif
    if (count <= 0) count = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__)
    if (const int quota = cgroupProcessors(); quota > 0) count = std::min(std::max(count, 1), quota);
#endif
    return std::max(count, 1);
}

int threadsFor(int asked, std::size_t blocks) {
    const std::size_t wanted = asked > 0 ? static_cast<std::size_t>(asked) : static_cast<std::size_t>(usableProcessors());
    return static_cast<int>(std::max<std::size_t>(1, std::min(wanted, blocks)));
}

}  // namespace matching
