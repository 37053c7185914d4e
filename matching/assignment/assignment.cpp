#include "assignment/assignment.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace matching {
namespace {

// Minimum-cost assignment of every row to a distinct column, rows <= cols.
// Rows are added one at a time; each addition finds a shortest augmenting
// path in the reduced costs cost - u[row] - v[col], which the potentials keep
// non-negative, and flips it. Indices are one-based inside, with 0 standing
// for "no row / no column". O(rows^2 * cols).
std::vector<int> minimumCostRowsToColumns(const std::vector<double>& cost, int rows, int cols,
                                          const graphmatch::InterruptHook& interrupt) {
    const double inf = std::numeric_limits<double>::infinity();
    graphmatch::InterruptPoll poll(interrupt);
    std::vector<double> u(rows + 1, 0.0), v(cols + 1, 0.0);
    std::vector<int> rowOfColumn(cols + 1, 0), previous(cols + 1, 0);
    for (int row = 1; row <= rows; ++row) {
        rowOfColumn[0] = row;
        int column = 0;
        std::vector<double> shortest(cols + 1, inf);
        std::vector<bool> done(cols + 1, false);
        do {
            poll.add(static_cast<std::size_t>(cols) + 1);
            done[column] = true;
            const int r = rowOfColumn[column];
            double delta = inf;
            int next = 0;
            for (int c = 1; c <= cols; ++c) {
                if (done[c]) continue;
                const double reduced = cost[static_cast<std::size_t>(r - 1) * cols + (c - 1)] - u[r] - v[c];
                if (reduced < shortest[c]) {
                    shortest[c] = reduced;
                    previous[c] = column;
                }
                if (shortest[c] < delta) {
                    delta = shortest[c];
                    next = c;
                }
            }
            for (int c = 0; c <= cols; ++c) {
                if (done[c]) {
                    u[rowOfColumn[c]] += delta;
                    v[c] -= delta;
                } else {
                    shortest[c] -= delta;
                }
            }
            column = next;
        } while (rowOfColumn[column] != 0);
        do {  // flip the path back to its start
            const int before = previous[column];
            rowOfColumn[column] = rowOfColumn[before];
            column = before;
        } while (column != 0);
    }
    std::vector<int> columnOfRow(rows, -1);
    for (int c = 1; c <= cols; ++c)
        if (rowOfColumn[c] != 0) columnOfRow[rowOfColumn[c] - 1] = c - 1;
    return columnOfRow;
}

}  // namespace

std::vector<int> maximumGainAssignment(const std::vector<double>& gain, int rows, int cols,
                                       const graphmatch::InterruptHook& interrupt) {
    if (rows < 0 || cols < 0 || gain.size() != static_cast<std::size_t>(rows) * cols)
        throw std::invalid_argument("maximumGainAssignment: gain must hold rows * cols values");
    for (double g : gain)
        if (!std::isfinite(g)) throw std::invalid_argument("maximumGainAssignment: gains must be finite");
    if (rows == 0 || cols == 0) return std::vector<int>(rows, -1);

    if (rows <= cols) {
        std::vector<double> cost(gain.size());
        for (std::size_t k = 0; k < gain.size(); ++k) cost[k] = -gain[k];
        return minimumCostRowsToColumns(cost, rows, cols, interrupt);
    }
    // More rows than columns: assign the columns to rows instead.
    std::vector<double> cost(gain.size());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            cost[static_cast<std::size_t>(c) * rows + r] = -gain[static_cast<std::size_t>(r) * cols + c];
    const std::vector<int> rowOfColumn = minimumCostRowsToColumns(cost, cols, rows, interrupt);
    std::vector<int> columnOfRow(rows, -1);
    for (int c = 0; c < cols; ++c) columnOfRow[rowOfColumn[c]] = c;
    return columnOfRow;
}

}  // namespace matching
