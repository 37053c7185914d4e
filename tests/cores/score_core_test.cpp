// thirdOrderScore called directly.
#include <vector>

#include <gtest/gtest.h>

#include "mex_harness.h"
#include "third_order_score.h"
#include "vectors.h"

using namespace graphmatch;  // the cores

namespace {

double score(const std::vector<std::int32_t>& indices, const std::vector<double>& values,
             const std::vector<double>& x, FactorOrder order = kTargetFactorOrder) {
    double s = -1.0;
    thirdOrderScoreInOrder(indices.data(), values.data(), static_cast<std::int32_t>(values.size()), x.data(),
                           &s, order);
    return s;
}

TEST(ThirdOrderScore, ReproducesTheReferenceCallsInBothFactorOrders) {
    bool ordersDiffer = false;
    for (const ReferenceCase& c : loadReferenceCases("tolbin")) {
        SCOPED_TRACE(c.label);
        const auto* indices = static_cast<const std::int32_t*>(mxGetData(c.inputs[0].get()));
        const auto count = static_cast<std::int32_t>(mxGetM(c.inputs[0].get()));
        double first = -1.0, pair = -1.0, target = -1.0;
        thirdOrderScoreInOrder(indices, mxGetPr(c.inputs[1].get()), count, mxGetPr(c.inputs[2].get()), &first,
                               FactorOrder::AssignmentFirst);
        thirdOrderScoreInOrder(indices, mxGetPr(c.inputs[1].get()), count, mxGetPr(c.inputs[2].get()), &pair,
                               FactorOrder::PairFirst);
        thirdOrderScore(indices, mxGetPr(c.inputs[1].get()), count, mxGetPr(c.inputs[2].get()), &target);
        EXPECT_TRUE(sameDoubles({first}, c.outputs[0].values));
        EXPECT_TRUE(sameDoubles({pair}, c.outputs32[0].values));
        EXPECT_TRUE(sameDoubles({target}, sizeof(void*) == 8 ? c.outputs[0].values : c.outputs32[0].values));
        ordersDiffer = ordersDiffer || first != pair;
    }
    EXPECT_TRUE(ordersDiffer) << "the reference calls should tell the two orders apart";
}

TEST(ThirdOrderScore, EmptyListScoresZeroWithoutReading) {
    double s = -1.0;
    thirdOrderScore(nullptr, nullptr, 0, nullptr, &s);
    EXPECT_EQ(s, 0.0);
    s = -1.0;
    thirdOrderScore(nullptr, nullptr, -3, nullptr, &s);
    EXPECT_EQ(s, 0.0);
}

TEST(ThirdOrderScore, EachEntryCountsOnceAsListed) {
    const std::vector<double> x{0.5, 0.25, 2.0, 0.0};
    // One entry: v x[i] x[j] x[k].
    EXPECT_EQ(score({0, 1, 2}, {3.0}, x), 3.0 * 0.5 * 0.25 * 2.0);
    // Listed twice: twice the contribution; a permutation is another entry.
    EXPECT_EQ(score({0, 0, 1, 1, 2, 2}, {3.0, 3.0}, x), 1.5);
    EXPECT_EQ(score({0, 1, 1, 0, 2, 2}, {3.0, 3.0}, x), 1.5);
    // Coinciding indices are not special: v x[i]^2 x[k].
    EXPECT_EQ(score({0, 0, 2}, {1.0}, x), 0.5 * 0.5 * 2.0);
    // A zero at any index removes the entry.
    EXPECT_EQ(score({0, 1, 1, 3, 3, 2}, {3.0, 7.0}, x), 0.0);
}

TEST(ThirdOrderScore, AddsTermsStrictlyInEntryOrder) {
    // 1 + 1e16 rounds to 1e16, so in entry order the 1 is lost; adding the
    // two large terms first would keep it.
    const std::vector<double> x{1.0};
    EXPECT_EQ(score({0, 0, 0, 0, 0, 0, 0, 0, 0}, {1.0, 1e16, -1e16}, x), 0.0);
    EXPECT_EQ(score({0, 0, 0, 0, 0, 0, 0, 0, 0}, {1e16, -1e16, 1.0}, x), 1.0);
}

}  // namespace
