// Builds for any target: checks that thirdOrderScore multiplies in the order
// of the target's pointer size, on a list whose two orders differ in the
// last bit. Compiled and run as a 32-bit program by the test suite, since
// the main build is 64-bit. Exit 0 when the score is the expected one.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "third_order_score.h"

using namespace graphmatch;  // the cores

int main() {
    const std::int32_t indices[] = {2, 1, 0, 2, 0, 3, 1, 0, 1, 2, 0, 0, 0, 2, 3, 0, 4, 1};
    const double values[] = {0x1.7bc299bad4db8p-3,  0x1.c6f4fadd8d448p-3, -0x1.7138f06133f68p-2,
                             -0x1.e1b24eb039a3cp-2, 0x1.04730bcff2d40p-5, 0x1.0de14bcfcb9d6p+0};
    const double assignment[] = {0x1.c0c4e0253d852p-1, 0x1.ced6740a6cd39p-1, 0x1.c0ef1c4723a90p-5,
                                 0x1.813360cdb2017p-1, 0x1.9656ae67fdde6p-1};
    const double expected = sizeof(void*) == 8 ? 0x1.cc1f46aa0aa1ap-2 : 0x1.cc1f46aa0aa19p-2;
    double score = 0.0;
    thirdOrderScore(indices, values, 6, assignment, &score);
    std::printf("%zu-bit build: score %a, expected %a\n", 8 * sizeof(void*), score, expected);
    return std::memcmp(&score, &expected, sizeof score) == 0 ? 0 : 1;
}
