// graphmatch._core: the toolbox's four cores and its matching pipeline for
// Python. The package's Python layer converts and checks the caller's arrays
// (column-major double and int32 copies where needed, the MEX files' messages);
// this layer checks again what the cores would read out of bounds, creates the
// outputs and calls the cores with the interpreter lock released.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "argument_rules.h"
#include "dravel_arguments.h"
#include "experiment/ceiling.h"
#include "experiment/synthetic.h"
#include "io/point_files.h"
#include "memory/out_of_memory.h"
#include "ostrane_arguments.h"
#include "pipeline/match_point_sets.h"
#include "pipeline/match_report.h"
#include "base/options.h"
#include "point_set_matching.h"
#include "power_iteration.h"
#include "python_signals.h"
#include "random_walk.h"
#include "sunmere_arguments.h"
#include "third_order_score.h"
#include "tolbin_arguments.h"
#include "triangle_descriptors.h"

using namespace graphmatch;  // the cores

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::f_style>;
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
using Points = py::array_t<double, py::array::c_style>;

// An argument as the rules see it (rows, columns, class, storage), and the
// array that is read once every rule has passed. A numpy array is read as a
// MATLAB matrix: 2-D as rows x columns, 1-D of length n as an n x 1 column,
// a scalar as 1 x 1. Floating point arrays of at most 64 bits pass as double
// (widened exactly), any integer dtype as int32 (narrowed once every value is
// known to fit); plain Python numbers and lists of them pass as double
// whatever their type, so that maxIter=100 and values=[1, 2] work.
struct Argument {
    arguments::Shape shape;
    py::array array;  // empty for a sparse matrix, which no rule lets through
    bool masked = false;  // a numpy.ma array: `array` holds the values under its mask too
};

Argument describe(const py::handle& value, int number) {
    Argument argument;
    const py::module_ numpy = py::module_::import("numpy");
    const std::string module = py::str(py::type::handle_of(value).attr("__module__"));
    py::dtype dtype;
    if (module.rfind("scipy.sparse", 0) == 0) {
        const py::tuple shape = value.attr("shape");
        argument.shape.rows = shape[0].cast<std::size_t>();
        argument.shape.cols = shape[1].cast<std::size_t>();
        argument.shape.sparse = true;
        dtype = py::dtype::from_args(value.attr("dtype"));
    } else {
        argument.masked = py::isinstance(value, py::module_::import("numpy.ma").attr("MaskedArray"));
        argument.array = numpy.attr("asarray")(value);
        const py::array& array = argument.array;
        if (array.ndim() > 2)
            throw py::value_error("argument number " + std::to_string(number) + " should have at most 2 dimensions.");
        argument.shape.rows = array.ndim() > 0 ? static_cast<std::size_t>(array.shape(0)) : 1;
        argument.shape.cols = array.ndim() > 1 ? static_cast<std::size_t>(array.shape(1)) : 1;
        dtype = array.dtype();
    }
    const bool literal = !py::isinstance(value, numpy.attr("ndarray")) && !py::isinstance(value, numpy.attr("generic"));
    const char kind = dtype.kind();
    argument.shape.complex = kind == 'c';
    argument.shape.isDouble = (kind == 'f' && dtype.itemsize() <= 8) || kind == 'c' ||
                              (literal && (kind == 'b' || kind == 'i' || kind == 'u'));
    argument.shape.isInt32 = kind == 'i' || kind == 'u';
    return argument;
}

// A call whose arguments have passed the function's rules; the first failure
// is raised as TypeError or ValueError with the MEX file's words. The index
// arguments' values are int32 copies, made while the interpreter lock is
// held: the rules check the copy and the core reads it, so that no other
// thread writing into the caller's array can change what is read. A value
// beyond the int32 range is stored as one just as far out of every index
// range (-1 or the int32 maximum), so the rules refuse it.
class CheckedCall final : public arguments::IndexValues {
public:
    CheckedCall(const arguments::Signature& signature, const py::args& given) {
        for (std::size_t k = 0; k < given.size(); ++k)
            arguments_.push_back(describe(given[k], static_cast<int>(k) + 1));
        pinned_.resize(arguments_.size());
        refuseMasked(signature);
        std::vector<arguments::Shape> shapes;
        for (const Argument& argument : arguments_) shapes.push_back(argument.shape);
        const auto failure =
            arguments::firstFailure(signature, static_cast<std::int32_t>(given.size()), -1, shapes.data(), *this);
        if (!failure) return;
        if (failure->kind == arguments::Failure::Kind::Type) throw py::type_error(failure->message);
        throw py::value_error(failure->message);
    }
    CheckedCall(const CheckedCall&) = delete;
    CheckedCall& operator=(const CheckedCall&) = delete;

    const Argument& operator[](int argument) const { return arguments_[argument]; }

    // The copy that the rules checked.
    const std::int32_t* pinned(int argument) const { return pinned_[argument].data(); }

    const std::int32_t* indicesOf(int argument, std::size_t count) const override {
        std::vector<std::int32_t>& copy = pinned_[argument];
        const py::array& array = arguments_[argument].array;
        const std::size_t rows = arguments_[argument].shape.rows;
        // Only the leading columns that are read are converted.
        py::object leading = array;
        if (array.ndim() == 2 && rows > 0 && count / rows < static_cast<std::size_t>(array.shape(1)))
            leading = array[py::make_tuple(py::slice(py::none(), py::none(), py::none()),
                                           py::slice(py::none(), py::int_(count / rows), py::none()))];
        const auto wide = py::array_t<std::int64_t, py::array::f_style | py::array::forcecast>::ensure(leading);
        if (!wide) throw py::error_already_set();
        const std::int64_t* values = wide.data();
        copy.resize(count);
        for (std::size_t k = 0; k < count; ++k)
            copy[k] = values[k] < 0 ? -1 : values[k] > kInt32Max ? static_cast<std::int32_t>(kInt32Max)
                                                                  : static_cast<std::int32_t>(values[k]);
        return copy.data();
    }

private:
    // A masked array would be read as the values under its mask as well, as
    // if none were masked: refused, as a class the MEX files do not take,
    // wherever an argument is read (not tolbin's after an empty list, nor
    // ostrane's fourth).
    void refuseMasked(const arguments::Signature& signature) const {
        const int done = signature.emptyMeansDone;
        if (done >= 0 && static_cast<std::size_t>(done) < arguments_.size() && arguments_[done].shape.rows == 0)
            return;
        for (std::size_t a = 0; a < arguments_.size(); ++a) {
            const auto* const end = signature.rules + signature.ruleCount;
            const bool read = std::any_of(signature.rules, end, [a](const arguments::Rule& rule) {
                return static_cast<std::size_t>(rule.argument) == a;
            });
            if (read && arguments_[a].masked)
                throw py::type_error("argument number " + std::to_string(a + 1) +
                                     " should not be a masked array (numpy.ma): fill it (.filled(value)) or "
                                     "compress it (.compressed()) first.");
        }
    }

    std::vector<Argument> arguments_;
    mutable std::vector<std::vector<std::int32_t>> pinned_;
};

// A checked double argument, column-major float64 (a copy only where the
// caller's array differs); with `count`, only its first values in that order.
Doubles doublesOf(const Argument& argument, py::ssize_t count = -1) {
    py::object source = argument.array;
    if (count >= 0) {
        // Only the leading columns that hold those values are converted: the
        // first `count` in column-major order of a rows x cols array.
        const py::array& array = argument.array;
        if (array.ndim() == 2 && array.shape(0) > 0) {
            const py::ssize_t columns = (count + array.shape(0) - 1) / array.shape(0);
            source = array[py::make_tuple(py::slice(py::none(), py::none(), py::none()),
                                          py::slice(py::none(), py::int_(columns), py::none()))];
        }
        source = py::array(source).attr("ravel")("F")[py::slice(py::none(), py::int_(count), py::none())];
    }
    const Doubles converted = Doubles::ensure(source);
    if (!converted) throw py::error_already_set();
    return converted;
}

double scalarOf(const Argument& argument) { return *doublesOf(argument).data(); }

std::int32_t rowsOf(const Argument& argument) { return static_cast<std::int32_t>(argument.shape.rows); }
std::int32_t colsOf(const Argument& argument) { return static_cast<std::int32_t>(argument.shape.cols); }

// A zero-filled column-major rows x cols result, as the cores expect it.
Doubles zeroMatrix(std::int32_t rows, std::int32_t cols) {
    Doubles out({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)});
    if (out.size() > 0) std::memset(out.mutable_data(), 0, sizeof(double) * static_cast<std::size_t>(out.size()));
    return out;
}

Doubles dravel(const py::args& given) {
    const CheckedCall a(dravel_arguments::kSignature, given);
    const std::int32_t M = rowsOf(a[0]), N = colsOf(a[0]), count3 = rowsOf(a[5]);
    const Doubles X = doublesOf(a[0]), values3 = doublesOf(a[6]);
    const std::int32_t maxIter = arguments::truncateToInt32(scalarOf(a[7]));
    const double alpha = scalarOf(a[8]);
    Doubles out = zeroMatrix(M, N);
    if (M == 0 || N == 0) return out;
    const double *x = X.data(), *v3 = values3.data();
    const std::int32_t* i3 = a.pinned(5);
    double* o = out.mutable_data();
    PythonSignals signals;
    try {
        py::gil_scoped_release unlocked;
        // The first- and second-order lists have no effect and are not passed.
        randomWalkMatch(x, M, N, nullptr, nullptr, 0, nullptr, nullptr, 0, i3, v3, count3, maxIter, alpha, o,
                        signals.hook());
    } catch (const graphmatch::Interrupted&) {
        signals.raise();
    }
    return out;
}

py::tuple sunmere(const py::args& given) {
    const CheckedCall a(sunmere_arguments::kSignature, given);
    const std::int32_t M = rowsOf(a[0]), N = colsOf(a[0]);
    const std::int32_t count1 = rowsOf(a[1]), count2 = rowsOf(a[3]), count3 = rowsOf(a[5]);
    const Doubles X = doublesOf(a[0]), values1 = doublesOf(a[2]), values2 = doublesOf(a[4]),
                  values3 = doublesOf(a[6]);
    const std::int32_t weighted = arguments::truncateToInt32(scalarOf(a[8])), mode = arguments::truncateToInt32(scalarOf(a[9]));
    Doubles out = zeroMatrix(M, N);
    double score = 0.0;
    if (M == 0 || N == 0) return py::make_tuple(out, score);
    const double* x = X.data();
    const std::int32_t *i1 = a.pinned(1), *i2 = a.pinned(3), *i3 = a.pinned(5);
    const double *v1 = values1.data(), *v2 = values2.data(), *v3 = values3.data();
    double* o = out.mutable_data();
    PythonSignals signals;
    try {
        py::gil_scoped_release unlocked;
        runPowerIteration(x, M, N, i1, v1, count1, i2, v2, count2, i3, v3, count3, weighted, mode, o, &score,
                          signals.hook());
    } catch (const graphmatch::Interrupted&) {
        signals.raise();
    }
    return py::make_tuple(out, score);
}

double tolbin(const py::args& given) {
    const CheckedCall a(tolbin_arguments::kSignature, given);
    const std::int32_t count = rowsOf(a[0]);
    if (count == 0) return 0.0;  // an empty list reads nothing else
    const Doubles values = doublesOf(a[1], count), assignment = doublesOf(a[2]);
    double score = 0.0;
    const std::int32_t* i = a.pinned(0);
    const double *v = values.data(), *x = assignment.data();
    {
        py::gil_scoped_release unlocked;
        thirdOrderScore(i, v, count, x, &score);  // the factor order of this build's target
    }
    return score;
}

py::tuple ostrane(const py::args& given) {
    const CheckedCall a(ostrane_arguments::kSignature, given);
    const std::int32_t n1 = colsOf(a[0]), n2 = colsOf(a[1]), nT = colsOf(a[2]);
    const Doubles points1 = doublesOf(a[0]), points2 = doublesOf(a[1]);
    Doubles out1 = zeroMatrix(3, nT);
    Doubles out2 = zeroMatrix(3, n2 * n2 * n2);
    const double *p1 = points1.data(), *p2 = points2.data();
    const std::int32_t* t = a.pinned(2);
    double *o1 = out1.mutable_data(), *o2 = out2.mutable_data();
    {
        py::gil_scoped_release unlocked;
        describeTriples(p1, n1, p2, n2, t, nT, o1, o2);
    }
    return py::make_tuple(out1, out2);
}

// A pipeline setting given as a keyword, checked by the pipeline's one table
// of settings (matching/base/options.h): a flag takes True or False, an
// integer setting any integer (numpy's too, and a bool as Python counts it),
// a number any real.
void setOption(matching::PipelineParameters& parameters, const matching::PipelineOption& option,
               const std::string& name, const py::handle& value) {
    const py::module_ numpy = py::module_::import("numpy");
    double number = 0.0;
    if (option.choices) {
        if (!py::isinstance<py::str>(value)) throw py::type_error(name + " should be " + matching::choiceList(option));
        if (!matching::setChoice(parameters, option, value.cast<std::string>()))
            throw py::value_error(name + " should be " + matching::choiceList(option));
        return;
    }
    if (option.isFlag()) {
        if (!PyBool_Check(value.ptr()) && !py::isinstance(value, numpy.attr("bool_")))
            throw py::type_error(name + " should be True or False");
        number = py::bool_(py::reinterpret_borrow<py::object>(value)) ? 1.0 : 0.0;
    } else if (option.isInteger()) {
        if (PyFloat_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
            throw py::type_error(name + " should be an integer");
        // Through a double, so that an integer of any size meets the range check.
        number = py::float_(py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()))).cast<double>();
    } else {
        if (!PyFloat_Check(value.ptr()) && !PyIndex_Check(value.ptr()) && !py::isinstance(value, numpy.attr("floating")))
            throw py::type_error(name + " should be a number");
        number = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
    }
    if (!matching::setOption(parameters, option, number))
        throw py::value_error(name + " should be " + matching::optionRange(option));
}

// A seed: an integer (numpy's too) from 0 to 2^64 - 1, refused in one line.
std::uint64_t seedOf(const py::handle& value) {
    if (PyFloat_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        throw py::type_error("seed should be an integer, not " + std::string(py::str(py::type::handle_of(value).attr("__name__"))));
    const py::int_ seed = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (seed < py::int_(0) || seed > py::int_(std::numeric_limits<std::uint64_t>::max()))
        throw py::value_error("seed should be from 0 to 18446744073709551615, not " + py::repr(seed).cast<std::string>());
    return seed.cast<std::uint64_t>();
}

matching::PointSet pointSetOf(const Points& points) {
    if (points.ndim() != 2 || points.shape(1) != 2) throw py::value_error("points must be (n, 2)");
    matching::PointSet set;
    set.xy.assign(points.data(), points.data() + points.size());
    return set;
}

// progress=True: a line on sys.stderr as each stage of the match starts,
// written with the interpreter lock taken for it (the hook is called on the
// calling thread, which runs the match with the lock released).
struct StageLines {
    std::string last;

    static void told(void* context, const char* stage, double) {
        auto* self = static_cast<StageLines*>(context);
        if (self->last == stage) return;
        self->last = stage;
        py::gil_scoped_acquire held;
        PySys_WriteStderr("graphmatch: %.100s\n", stage);
    }
};

py::tuple matchPoints(const Points& points1, const Points& points2, const std::string& method,
                      const py::handle& seedValue, const py::dict& options) {
    const std::uint64_t seed = seedOf(seedValue);
    matching::Method chosen;
    if (!matching::methodOfKey(method, chosen))
        throw py::value_error("method should be 'walk' or 'power', not '" + method + "'");

    matching::PipelineParameters parameters;
    parameters.threads = 0;  // as the program: every processor the process may use
    for (const auto& [key, value] : options) {
        const std::string name = py::str(key);
        const matching::PipelineOption* found = matching::findPythonOption(name);
        if (!found) {
            std::vector<std::string> names{"method", "seed"};
            for (std::size_t k = 0; k < matching::kPipelineOptionCount; ++k)
                names.push_back(matching::kPipelineOptions[k].python);
            const std::string meant = matching::nearestName(name, names);
            throw py::type_error("match_points() got an unexpected keyword argument '" + name + "'" +
                                 (meant.empty() ? "" : "; did you mean '" + meant + "'?"));
        }
        setOption(parameters, *found, name, value);
    }

    const matching::PointSet first = pointSetOf(points1), second = pointSetOf(points2);
    const int n1 = first.size();
    // The sets that `graphmatch match` refuses, in its words.
    for (const auto& [set, name] : {std::pair{&first, "P1"}, std::pair{&second, "P2"}})
        if (const std::string problem = matching::pointSetProblem(*set); !problem.empty())
            throw py::value_error(std::string(name) + ": " + problem);
    if (const std::string problem = matching::pointSetsProblem(first, second); !problem.empty())
        throw py::value_error("P1 and P2: " + problem);

    matching::Matching found;
    matching::MatchReport report;
    PythonSignals signals;
    parameters.interrupt = signals.hook();
    StageLines lines;
    if (parameters.showProgress) parameters.progress = {&StageLines::told, &lines};
    try {
        py::gil_scoped_release unlocked;
        // The same stream of triangles as `graphmatch match --seed`.
        matching::MatchRequest request;
        request.method = chosen;
        request.parameters = parameters;
        request.seed = seed;
        request.frontEnd = matching::FrontEnd::Python;
        matching::MatchedPointSets matched = matching::matchPointSets(first, second, request);
        report = std::move(matched.report);
        found = std::move(matched.matching);
    } catch (const graphmatch::Interrupted&) {
        signals.raise();
    } catch (const matching::OutOfMemory& failed) {
        // The stage and the way out, with the options by their keywords.
        PyErr_SetString(PyExc_MemoryError, failed.message(matching::FrontEnd::Python).c_str());
        throw py::error_already_set();
    }
    py::array_t<py::ssize_t> match(n1);
    py::array_t<double> confidence(n1);
    for (int i = 0; i < n1; ++i) {
        match.mutable_at(i) = found.match[i];
        confidence.mutable_at(i) = found.confidence[i];
    }
    // The report by the names the package's result takes.
    py::list warnings;
    for (const matching::MatchWarning& w : report.warnings) warnings.append(py::make_tuple(w.code, w.text));
    py::dict fields;
    fields["scale"] = report.scale;
    fields["rotation"] = report.rotation;
    fields["translation"] = py::make_tuple(report.tx, report.ty);
    fields["mirrored"] = report.mirrored;
    fields["polished"] = report.polished;
    fields["residual"] = report.residual;
    fields["pairs_fitted"] = report.pairsFitted;
    fields["score"] = report.score;
    fields["model"] = report.model;
    if (report.modelMatrix.empty()) {
        fields["model_matrix"] = py::none();
    } else {
        py::array_t<double> matrix({3, 3});
        for (int k = 0; k < 9; ++k) matrix.mutable_data()[k] = report.modelMatrix[k];
        fields["model_matrix"] = matrix;
    }
    fields["warp_largest"] = report.warpLargest;
    fields["warp_median"] = report.warpMedian;
    fields["model_residual"] = report.modelResidual;
    fields["matched"] = report.matched;
    fields["unmatched"] = py::make_tuple(report.unmatched[0], report.unmatched[1]);
    fields["warnings"] = warnings;
    return py::make_tuple(match, confidence, fields);
}

// The generator's parameters from synthetic_problem's arguments; `field`
// holds the keyword ones (points, outliers_in, overlap, repeatability,
// catalogue), checked as the program checks its options.
matching::SyntheticParameters syntheticParametersOf(int inliers, int outliers, double noise, const py::dict& field) {
    if (inliers < 0 || outliers < 0) throw py::value_error("point counts must not be negative");
    if (!std::isfinite(noise) || noise < 0.0) throw py::value_error("noise should be a finite number at least 0");
    matching::SyntheticParameters p;
    p.inliers = inliers;
    p.outliers = outliers;
    p.noise = noise;
    for (const auto& [key, value] : field) {
        const std::string name = py::str(key);
        if (name == "points") {
            const std::string points = py::str(value);
            if (points != "uniform" && points != "gaussian" && points != "clustered")
                throw py::value_error("points should be 'uniform', 'gaussian' or 'clustered', not '" + points + "'");
            p.gaussianPoints = points == "gaussian";
            p.clustered = points == "clustered";
        } else if (name == "outliers_in") {
            const std::string where = py::str(value);
            if (where != "both" && where != "second")
                throw py::value_error("outliers_in should be 'both' or 'second', not '" + where + "'");
            p.outliersInBoth = where == "both";
        } else if (name == "overlap" || name == "repeatability") {
            const double share = value.cast<double>();
            if (!(share > 0.0 && share <= 1.0))
                throw py::value_error(name + " should be a number above 0 and at most 1, not " + py::repr(value).cast<std::string>());
            (name == "overlap" ? p.overlap : p.repeatability) = share;
        } else if (name == "catalogue") {
            p.catalogue = value.cast<bool>();
        } else {
            throw py::type_error("unexpected keyword argument '" + name + "'");
        }
    }
    if (const std::string conflict = matching::protocolConflict(p, matching::FrontEnd::Python); !conflict.empty())
        throw py::value_error(conflict);
    return p;
}

py::tuple syntheticProblem(int inliers, int outliers, double noise, const py::handle& seedValue, const py::dict& field) {
    const matching::SyntheticParameters parameters = syntheticParametersOf(inliers, outliers, noise, field);
    const std::uint64_t seed = seedOf(seedValue);
    matching::SyntheticProblem problem;
    {
        py::gil_scoped_release unlocked;
        std::mt19937_64 random(seed);
        problem = matching::makeSyntheticProblem(parameters, random);
    }
    const auto n1 = static_cast<py::ssize_t>(problem.first.size()), n2 = static_cast<py::ssize_t>(problem.second.size());
    Points first({n1, py::ssize_t{2}}), second({n2, py::ssize_t{2}});
    std::memcpy(first.mutable_data(), problem.first.xy.data(), sizeof(double) * problem.first.xy.size());
    std::memcpy(second.mutable_data(), problem.second.xy.data(), sizeof(double) * problem.second.xy.size());
    py::array_t<py::ssize_t> truth(n1);
    for (py::ssize_t i = 0; i < n1; ++i) truth.mutable_at(i) = problem.truth[i];
    return py::make_tuple(first, second, truth);
}

// The accuracy ceiling (matching/ceiling.h) of synthetic_problem's problem
// for the same arguments.
double syntheticCeiling(int inliers, int outliers, double noise, const py::handle& seedValue, const py::dict& field) {
    const matching::SyntheticParameters parameters = syntheticParametersOf(inliers, outliers, noise, field);
    const std::uint64_t seed = seedOf(seedValue);
    py::gil_scoped_release unlocked;
    std::mt19937_64 random(seed);
    return matching::accuracyCeiling(matching::makeSyntheticProblem(parameters, random), parameters);
}

// The points of a file as an (n, 2) array and, with an id column, the ids
// as str (bytes that are no UTF-8 kept as surrogates, as Python keeps them
// in file names), read by the program's reader. A malformed file raises
// ValueError with the reader's message, which names the file and the line.
py::object readPoints(const py::bytes& pathBytes, const std::optional<std::pair<int, int>>& columns,
                      const std::optional<int>& ids) {
    const std::string path = pathBytes;
    matching::PointFileOptions options;
    if (columns) options.columns = matching::PointColumns{columns->first, columns->second};
    options.ids = ids;
    options.frontEnd = matching::FrontEnd::Python;
    if (const std::string problem = matching::pointFileOptionsProblem(options); !problem.empty())
        throw py::value_error(problem);
    // "-" is a file here, not standard input as on the program's command line.
    const std::string file = path == "-" ? "./-" : path;
    // A file that cannot be opened raises OSError, as Python's open does.
    errno = 0;
    std::FILE* opened = std::fopen(file.c_str(), "rb");
    if (opened) std::fclose(opened);
    std::error_code ignored;
    if (opened && std::filesystem::is_directory(file, ignored)) errno = EISDIR;
    if (!opened || errno == EISDIR) {
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
        throw py::error_already_set();
    }
    matching::PointsWithIds read;
    try {
        py::gil_scoped_release unlocked;
        read = matching::readPointsFileWithIds(file, options);
    } catch (const matching::InputError& error) {
        // The message holds the file's name as given, which may be no UTF-8.
        const std::string message = error.what();
        PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<py::ssize_t>(message.size()), "surrogateescape");
        if (!text) throw py::error_already_set();
        PyErr_SetObject(PyExc_ValueError, text);
        Py_DECREF(text);
        throw py::error_already_set();
    }
    const auto n = static_cast<py::ssize_t>(read.points.size());
    Points points({n, py::ssize_t{2}});
    if (n > 0) std::memcpy(points.mutable_data(), read.points.xy.data(), sizeof(double) * read.points.xy.size());
    if (!ids) return std::move(points);
    py::list names(read.ids.size());
    for (std::size_t k = 0; k < read.ids.size(); ++k) {
        PyObject* text = PyUnicode_DecodeUTF8(read.ids[k].data(), static_cast<py::ssize_t>(read.ids[k].size()),
                                              "surrogateescape");
        if (!text) throw py::error_already_set();
        names[k] = py::reinterpret_steal<py::str>(text);
    }
    return py::make_tuple(points, names);
}

py::list pipelineOptionNames() {
    py::list names;
    for (std::size_t k = 0; k < matching::kPipelineOptionCount; ++k) names.append(matching::kPipelineOptions[k].python);
    return names;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The toolbox's cores over column-major numpy arrays; use the graphmatch package's functions.";
    // The four functions take the MEX files' arguments in their order; the
    // package's functions give them their names.
    m.def("dravel", &dravel);
    m.def("sunmere", &sunmere);
    m.def("tolbin", &tolbin);
    m.def("ostrane", &ostrane);
    m.def("match_points", &matchPoints, py::arg("P1"), py::arg("P2"), py::arg("method"), py::arg("seed"),
          py::arg("options"));
    m.def("synthetic_problem", &syntheticProblem, py::arg("inliers"), py::arg("outliers"), py::arg("noise"),
          py::arg("seed"), py::arg("field") = py::dict());
    m.def("synthetic_ceiling", &syntheticCeiling, py::arg("inliers"), py::arg("outliers"), py::arg("noise"),
          py::arg("seed"), py::arg("field") = py::dict());
    m.def("read_points", &readPoints, py::arg("path"), py::arg("columns"), py::arg("ids"));
    m.def("pipeline_option_names", &pipelineOptionNames);
    m.attr("ostrane_max_points") = kMaxDescribedPoints;
}
