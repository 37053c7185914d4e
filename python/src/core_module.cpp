// graphmatch._core: the toolbox's four cores and its matching pipeline for
// Python. The package's Python layer converts and checks the caller's arrays
// (column-major double and int32 copies where needed, the MEX files' messages);
// this layer checks again what the cores would read out of bounds, creates the
// outputs and calls the cores with the interpreter lock released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "dense_matching.h"
#include "synthetic.h"
#include "point_set_matching.h"
#include "power_iteration.h"
#include "random_walk.h"
#include "third_order_score.h"
#include "triangle_descriptors.h"

using namespace graphmatch;  // the cores

namespace py = pybind11;

namespace {

// Arrays as the Python layer hands them over: exact dtype, column-major.
// Without forcecast pybind11 refuses any other dtype instead of converting.
using Doubles = py::array_t<double, py::array::f_style>;
using Int32s = py::array_t<std::int32_t, py::array::f_style>;
using Points = py::array_t<double, py::array::c_style>;

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t dimension(const py::array& array, int axis) {
    const py::ssize_t extent = array.ndim() > axis ? array.shape(axis) : 1;
    if (extent > kInt32Max) throw py::value_error("array dimension beyond the 32-bit range");
    return static_cast<std::int32_t>(extent);
}

std::int32_t countOf(const py::array& array) {
    if (array.size() > kInt32Max) throw py::value_error("array with more elements than an int32 can count");
    return static_cast<std::int32_t>(array.size());
}

// A list of `order` indices per entry, count x order, column-major.
std::int32_t entriesOf(const Int32s& indices, int order) {
    if (indices.ndim() != 2 || indices.shape(1) != order)
        throw py::value_error("an index list of order " + std::to_string(order) + " must be (count, " +
                              std::to_string(order) + ")");
    return dimension(indices, 0);
}

void requireValues(const Doubles& values, std::int32_t count) {
    if (values.size() != count) throw py::value_error("one affinity value per index entry is needed");
}

// The cores read every index unchecked; one outside 0 .. limit-1 is refused.
// The check runs on a copy, which the core then reads: the caller's array may
// be the caller's own buffer, and another thread could write into it once the
// interpreter lock is released.
std::vector<std::int32_t> checkedIndices(const Int32s& indices, std::int32_t limit) {
    std::vector<std::int32_t> copy(indices.data(), indices.data() + indices.size());
    for (const std::int32_t index : copy)
        if (index < 0 || index >= limit)
            throw py::value_error("index " + std::to_string(index) + " outside 0 .. " +
                                  std::to_string(static_cast<std::int64_t>(limit) - 1));
    return copy;
}

// A zero-filled column-major rows x cols result, as the cores expect it.
Doubles zeroMatrix(std::int32_t rows, std::int32_t cols) {
    Doubles out({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)});
    if (out.size() > 0) std::memset(out.mutable_data(), 0, sizeof(double) * static_cast<std::size_t>(out.size()));
    return out;
}

std::int32_t candidatesOf(std::int32_t M, std::int32_t N) {
    const std::int64_t candidates = static_cast<std::int64_t>(M) * N;
    if (candidates > kInt32Max) throw py::value_error("M * N must fit a 32-bit signed integer");
    return static_cast<std::int32_t>(candidates);
}

Doubles dravel(const Doubles& X, const Int32s& indices3, const Doubles& values3, std::int32_t maxIter,
               double alpha) {
    const std::int32_t M = dimension(X, 0), N = dimension(X, 1);
    const std::int32_t count3 = entriesOf(indices3, 3);
    requireValues(values3, count3);
    const std::vector<std::int32_t> pinned3 = checkedIndices(indices3, candidatesOf(M, N));
    Doubles out = zeroMatrix(M, N);
    const double* x = X.data();
    const std::int32_t* i3 = pinned3.data();
    const double* v3 = values3.data();
    double* o = out.mutable_data();
    {
        py::gil_scoped_release unlocked;
        // The first- and second-order lists have no effect and are not passed.
        randomWalkMatch(x, M, N, nullptr, nullptr, 0, nullptr, nullptr, 0, i3, v3, count3, maxIter, alpha, o);
    }
    return out;
}

py::tuple sunmere(const Doubles& X, const Int32s& indices1, const Doubles& values1, const Int32s& indices2,
                  const Doubles& values2, const Int32s& indices3, const Doubles& values3, std::int32_t weighted,
                  std::int32_t mode) {
    const std::int32_t M = dimension(X, 0), N = dimension(X, 1);
    const std::int32_t candidates = candidatesOf(M, N);
    const std::int32_t count1 = entriesOf(indices1, 1), count2 = entriesOf(indices2, 2),
                       count3 = entriesOf(indices3, 3);
    requireValues(values1, count1);
    requireValues(values2, count2);
    requireValues(values3, count3);
    const std::vector<std::int32_t> pinned1 = checkedIndices(indices1, candidates),
                                    pinned2 = checkedIndices(indices2, candidates),
                                    pinned3 = checkedIndices(indices3, candidates);
    Doubles out = zeroMatrix(M, N);
    double score = 0.0;
    const double* x = X.data();
    const std::int32_t *i1 = pinned1.data(), *i2 = pinned2.data(), *i3 = pinned3.data();
    const double *v1 = values1.data(), *v2 = values2.data(), *v3 = values3.data();
    double* o = out.mutable_data();
    {
        py::gil_scoped_release unlocked;
        runPowerIteration(x, M, N, i1, v1, count1, i2, v2, count2, i3, v3, count3, weighted, mode, o, &score);
    }
    return py::make_tuple(out, score);
}

double tolbin(const Int32s& indices, const Doubles& values, const Doubles& assignment) {
    const std::int32_t count = entriesOf(indices, 3);
    requireValues(values, count);
    const std::vector<std::int32_t> pinned = checkedIndices(indices, countOf(assignment));
    double score = 0.0;
    const std::int32_t* i = pinned.data();
    const double *v = values.data(), *x = assignment.data();
    {
        py::gil_scoped_release unlocked;
        thirdOrderScore(i, v, count, x, &score);  // the factor order of this build's target
    }
    return score;
}

py::tuple ostrane(const Doubles& points1, const Doubles& points2, const Int32s& triangles) {
    if (points1.ndim() != 2 || points1.shape(0) != 2 || points2.ndim() != 2 || points2.shape(0) != 2)
        throw py::value_error("point sets must be (2, n)");
    if (triangles.ndim() != 2 || triangles.shape(0) != 3) throw py::value_error("triangles must be (3, count)");
    const std::int32_t n1 = dimension(points1, 1), n2 = dimension(points2, 1), nT = dimension(triangles, 1);
    if (n2 > kMaxDescribedPoints)
        throw py::value_error("at most " + std::to_string(kMaxDescribedPoints) + " points in the second set");
    const std::vector<std::int32_t> pinned = checkedIndices(triangles, n1);
    Doubles out1 = zeroMatrix(3, nT);
    Doubles out2 = zeroMatrix(3, n2 * n2 * n2);
    const double *p1 = points1.data(), *p2 = points2.data();
    const std::int32_t* t = pinned.data();
    double *o1 = out1.mutable_data(), *o2 = out2.mutable_data();
    {
        py::gil_scoped_release unlocked;
        describeTriples(p1, n1, p2, n2, t, nT, o1, o2);
    }
    return py::make_tuple(out1, out2);
}

// The pipeline's settings by their Python names: a new setting is one row.
struct PipelineOption {
    const char* name;
    std::variant<int matching::PipelineParameters::*, double matching::PipelineParameters::*,
                 bool matching::PipelineParameters::*>
        field;
    double lowest, highest;
};

const PipelineOption kPipelineOptions[] = {
    {"triangles_per_point", &matching::PipelineParameters::trianglesPerPoint, 0, 1000},
    {"neighbours", &matching::PipelineParameters::neighbours, 0, 1000},
    {"scale", &matching::PipelineParameters::affinityScale, 0, DBL_MAX},
    {"power_start", &matching::PipelineParameters::powerStart, DBL_MIN, DBL_MAX},
    {"allow_mirror", &matching::PipelineParameters::allowMirror, 0, 1},
    {"refine", &matching::PipelineParameters::refine, 0, 1},
    {"iterations", &matching::PipelineParameters::walkIterations, 1, 100000},
    {"alpha", &matching::PipelineParameters::walkAlpha, 0, 1},
    {"mode", &matching::PipelineParameters::powerMode, 0, 3},
    {"weighted", &matching::PipelineParameters::powerWeighted, 0, 1},
};

std::string rangeText(const PipelineOption& option) {
    auto number = [](double v) {
        std::string text = std::to_string(v);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    };
    if (option.lowest == DBL_MIN && option.highest == DBL_MAX) return "a finite number above 0";
    if (option.highest == DBL_MAX) return "a finite number at least " + number(option.lowest);
    return "from " + number(option.lowest) + " to " + number(option.highest);
}

void setOption(matching::PipelineParameters& parameters, const PipelineOption& option, const py::handle& value) {
    const std::string name = option.name;
    double number = 0.0;
    if (std::holds_alternative<bool matching::PipelineParameters::*>(option.field)) {
        if (!PyBool_Check(value.ptr())) throw py::type_error(name + " should be True or False");
        number = value.ptr() == Py_True ? 1.0 : 0.0;
    } else if (std::holds_alternative<int matching::PipelineParameters::*>(option.field)) {
        if (PyFloat_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
            throw py::type_error(name + " should be an integer");
        // Through a double, so that an integer of any size meets the range check.
        number = py::float_(py::int_(py::reinterpret_borrow<py::object>(value))).cast<double>();
    } else {
        if (!PyFloat_Check(value.ptr()) && !PyIndex_Check(value.ptr()) &&
            !py::isinstance(value, py::module_::import("numpy").attr("floating")))
            throw py::type_error(name + " should be a number");
        number = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
    }
    if (!(number >= option.lowest && number <= option.highest))
        throw py::value_error(name + " should be " + rangeText(option));
    std::visit(
        [&](auto field) {
            using Value = std::remove_reference_t<decltype(parameters.*field)>;
            parameters.*field = static_cast<Value>(number);
        },
        option.field);
}

matching::PointSet pointSetOf(const Points& points) {
    if (points.ndim() != 2 || points.shape(1) != 2) throw py::value_error("points must be (n, 2)");
    matching::PointSet set;
    set.xy.assign(points.data(), points.data() + points.size());
    return set;
}

py::tuple matchPoints(const Points& points1, const Points& points2, const std::string& method,
                      std::uint64_t seed, const py::dict& options) {
    matching::Method chosen;
    if (method == "walk") chosen = matching::Method::RandomWalk;
    else if (method == "power") chosen = matching::Method::PowerIteration;
    else throw py::value_error("method should be 'walk' or 'power', not '" + method + "'");

    matching::PipelineParameters parameters;
    for (const auto& [key, value] : options) {
        const std::string name = py::str(key);
        const PipelineOption* found = nullptr;
        for (const PipelineOption& option : kPipelineOptions)
            if (name == option.name) found = &option;
        if (!found) throw py::type_error("match_points() got an unexpected keyword argument '" + name + "'");
        setOption(parameters, *found, value);
    }

    const matching::PointSet first = pointSetOf(points1), second = pointSetOf(points2);
    const int n1 = first.size(), n2 = second.size();
    if (n1 < 3) throw py::value_error("P1 should hold at least 3 points.");
    if (n2 < 3) throw py::value_error("P2 should hold at least 3 points.");
    if (n1 > matching::kMaxPoints)
        throw py::value_error("P1 should hold at most " + std::to_string(matching::kMaxPoints) + " points.");
    if (n2 > matching::kMaxPoints)
        throw py::value_error("P2 should hold at most " + std::to_string(matching::kMaxPoints) + " points.");

    matching::Matching found;
    {
        py::gil_scoped_release unlocked;
        // The same stream of triangles as `graphmatch match --seed`.
        std::mt19937_64 random(seed);
        const matching::ProblemAffinities affinities = matching::describeProblem(first, second, parameters, random);
        found = matching::matchProblem(affinities, chosen, parameters).matching;
    }
    py::array_t<py::ssize_t> match(n1);
    py::array_t<double> confidence(n1);
    for (int i = 0; i < n1; ++i) {
        match.mutable_at(i) = found.match[i];
        confidence.mutable_at(i) = found.confidence[i];
    }
    return py::make_tuple(match, confidence);
}

py::tuple syntheticProblem(int inliers, int outliers, double noise, std::uint64_t seed) {
    if (inliers < 0 || outliers < 0) throw py::value_error("point counts must not be negative");
    matching::SyntheticProblem problem;
    {
        py::gil_scoped_release unlocked;
        std::mt19937_64 random(seed);
        problem = matching::makeSyntheticProblem({inliers, outliers, noise}, random);
    }
    const auto n = static_cast<py::ssize_t>(problem.truth.size());
    Points first({n, py::ssize_t{2}}), second({n, py::ssize_t{2}});
    std::memcpy(first.mutable_data(), problem.first.xy.data(), sizeof(double) * problem.first.xy.size());
    std::memcpy(second.mutable_data(), problem.second.xy.data(), sizeof(double) * problem.second.xy.size());
    py::array_t<py::ssize_t> truth(n);
    for (py::ssize_t i = 0; i < n; ++i) truth.mutable_at(i) = problem.truth[i];
    return py::make_tuple(first, second, truth);
}

py::list pipelineOptionNames() {
    py::list names;
    for (const PipelineOption& option : kPipelineOptions) names.append(option.name);
    return names;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The toolbox's cores over column-major numpy arrays; use the graphmatch package's functions.";
    m.def("dravel", &dravel, py::arg("X"), py::arg("indices3"), py::arg("values3"), py::arg("max_iter"),
          py::arg("alpha"));
    m.def("sunmere", &sunmere, py::arg("X"), py::arg("indices1"), py::arg("values1"), py::arg("indices2"),
          py::arg("values2"), py::arg("indices3"), py::arg("values3"), py::arg("weighted"), py::arg("mode"));
    m.def("tolbin", &tolbin, py::arg("indices"), py::arg("values"), py::arg("assignment"));
    m.def("ostrane", &ostrane, py::arg("P1"), py::arg("P2"), py::arg("T"));
    m.def("match_points", &matchPoints, py::arg("P1"), py::arg("P2"), py::arg("method"), py::arg("seed"),
          py::arg("options"));
    m.def("synthetic_problem", &syntheticProblem, py::arg("inliers"), py::arg("outliers"), py::arg("noise"),
          py::arg("seed"));
    m.def("pipeline_option_names", &pipelineOptionNames);
    m.attr("ostrane_max_points") = kMaxDescribedPoints;
}
