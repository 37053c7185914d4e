// A picture of an experiment: accuracy against the swept quantity, one line
// per method (and per value of the other quantity, when it has several),
// each with its band of one standard error.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "experiment.h"

namespace matching {

// Sweeps the quantity with more values (noise when both have one); a caption
// names the protocol.
void writeSweepSvg(std::ostream& out, const std::vector<SettingSummary>& summaries, const std::string& caption);

}  // namespace matching
