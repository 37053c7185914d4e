// A picture of an experiment: accuracy against the swept quantity, one curve
// per method (and per value of the other quantity, when it has several).
// Every setting is a marker with its error bar of one standard error; lines
// join a curve's markers when it has two or more settings.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "experiment/experiment.h"

namespace matching {

// Sweeps the quantity with more values (noise when both have one); a caption
// names the protocol. Random-walk markers are filled circles, power-iteration
// markers hollow squares, and each curve is set a few pixels apart from the
// others, so that curves that coincide stay visible. Elements carry the
// classes "curve", "marker" and "error-bar" (a bar only where the standard
// error is above zero). Where the summaries carry an accuracy ceiling, each
// curve's group also has a dotted grey line of class "ceiling".
void writeSweepSvg(std::ostream& out, const std::vector<SettingSummary>& summaries, const std::string& caption);

}  // namespace matching
