// The inputs a function takes, described without any host: for each argument
// the rows, columns, class and limits it must meet, in the order they are
// checked, with the message of the first rule that fails. The MEX gateway
// runs these rules over mxArrays and the Python module over numpy arrays, so
// that both refuse exactly the same calls with the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

namespace arguments {

constexpr std::int64_t kMaxCount = 2147483647;  // the largest 32-bit signed count

// What a front end knows of an argument before it reads any of its values.
// An array may pass as double and as int32 at once (Python's plain integers).
struct Shape {
    std::size_t rows = 0, cols = 0;
    std::size_t dimensions = 2;  // beyond 2 (a MATLAB array), cols is the product of all but the first
    bool isDouble = false, isInt32 = false, sparse = false, complex = false;

    // rows x cols, or the largest size when the product does not fit.
    std::size_t elements() const {
        if (cols != 0 && rows > static_cast<std::size_t>(-1) / cols) return static_cast<std::size_t>(-1);
        return rows * cols;
    }
};

// A count that a rule compares with: fixed, or taken from another argument
// (its rows, its columns, its rows x columns).
struct Count {
    enum class From : std::uint8_t { Fixed, RowsOf, ColsOf, ElementsOf } from = From::Fixed;
    std::int64_t value = 0;  // the count itself, or the argument it is taken from
};

constexpr Count fixed(std::int64_t n) { return {Count::From::Fixed, n}; }
constexpr Count rowsOf(int argument) { return {Count::From::RowsOf, argument}; }
constexpr Count colsOf(int argument) { return {Count::From::ColsOf, argument}; }
constexpr Count elementsOf(int argument) { return {Count::From::ElementsOf, argument}; }

enum class Check : std::uint8_t {
    Rows,             // exactly `count` rows
    Cols,             // exactly `count` columns
    ColsAtLeast,      // at least `count` columns
    ElementsAtLeast,  // at least `count` elements
    RowsAtMost,       // at most `count` rows
    ColsAtMost,       // at most `count` columns
    Double,           // of class double
    Int32,            // of class int32
    NotSparse,
    NotComplex,
    ElementLimit,     // rows, columns and elements each within a 32-bit count
    IndicesBelow,     // every value of the first `columns` columns (0: all) in 0 .. count-1
    Points,           // a matrix of two columns, one 2-D point per row
};

struct Rule {
    Check test;
    std::int8_t argument;  // zero-based; messages number it from 1
    Count count{};
    std::int8_t columns = 0;
};

// A function's calls: how many inputs (exactly, or at least) and outputs
// (exactly; -1 for no requirement), and the rules in the order they run.
// When `emptyMeansDone` names an argument, a call whose argument has no rows
// passes every rule (tolbin's empty list reads nothing else). With `names`,
// the messages call each described argument by its name ("P1") rather than
// its number.
struct Signature {
    std::int32_t inputs;
    bool inputsAtLeast;
    std::int32_t outputs;
    std::int8_t emptyMeansDone;
    const Rule* rules;
    std::size_t ruleCount;
    const char* const* names = nullptr;
};

// Whether a failure is about an argument's kind (class, storage) or its size
// and values: Python raises TypeError for the one, ValueError for the other.
struct Failure {
    enum class Kind : std::uint8_t { Type, Value } kind;
    std::string message;  // one line, without the line break
    int argument = -1;    // the argument a rule is about; -1 for the numbers of inputs and outputs
};

// Where the checks read the values of an index argument: its first `count`
// values in column-major order, asked for only once the rules before have
// passed that argument's class, storage and complexity. A null answer means
// the front end checks that rule itself as the core reads the values
// (tolbin's score folds the check into its sum).
class IndexValues {
public:
    virtual const std::int32_t* indicesOf(int argument, std::size_t count) const = 0;

protected:
    ~IndexValues() = default;
};

namespace detail {

inline std::string argumentText(const Signature& signature, int argument) {
    if (signature.names) return signature.names[argument];
    return "argument number " + std::to_string(argument + 1);
}

inline std::int64_t countOf(const Count& count, const Shape* shapes) {
    if (count.from == Count::From::Fixed) return count.value;
    const Shape& shape = shapes[count.value];
    const std::size_t n = count.from == Count::From::RowsOf   ? shape.rows
                          : count.from == Count::From::ColsOf ? shape.cols
                                                              : shape.elements();
    // A dimension beyond a 32-bit count is rejected by an earlier rule; the
    // comparison saturates like the host's 32-bit view of it would.
    return n < static_cast<std::size_t>(kMaxCount) ? static_cast<std::int64_t>(n) : kMaxCount;
}

inline Failure sizeFailure(const Signature& signature, int argument, const std::string& text) {
    return {Failure::Kind::Value, argumentText(signature, argument) + " should " + text + ".", argument};
}

inline Failure kindFailure(const Signature& signature, int argument, const std::string& text) {
    return {Failure::Kind::Type, argumentText(signature, argument) + " should " + text + ".", argument};
}

// "an n-by-2 matrix of points, not of size 80-by-3": what was given, in the
// words of MATLAB's size (Python says the same of numpy's shape).
inline std::string pointsText(const Shape& shape) {
    const std::string wanted = "be an n-by-2 matrix of points, not ";
    if (shape.dimensions > 2) return wanted + "an array of " + std::to_string(shape.dimensions) + " dimensions";
    return wanted + "of size " + std::to_string(shape.rows) + "-by-" + std::to_string(shape.cols);
}

// How many values an index rule reads: the first `columns` columns, or all.
inline std::size_t valuesRead(const Rule& rule, const Shape& shape) {
    const std::size_t columns =
        rule.columns > 0 && static_cast<std::size_t>(rule.columns) < shape.cols ? rule.columns : shape.cols;
    return shape.rows * columns;  // within 32 bits: checked by earlier rules
}

inline std::optional<Failure> indexFailure(const Signature& signature, const Rule& rule, const std::int32_t* values,
                                           std::size_t count, std::int64_t limit) {
    for (std::size_t k = 0; k < count; ++k) {
        if (values[k] >= 0 && values[k] < limit) continue;
        if (limit <= 0) return sizeFailure(signature, rule.argument, "hold no indices");
        return sizeFailure(signature, rule.argument, "hold indices from 0 to " + std::to_string(limit - 1));
    }
    return std::nullopt;
}

}  // namespace detail

// The first rule of `signature` that the call fails, or nothing. `nlhs` of
// -1 skips the output count (Python returns what the function returns).
inline std::optional<Failure> firstFailure(const Signature& signature, std::int32_t nrhs, std::int32_t nlhs,
                                           const Shape* shapes, const IndexValues& values) {
    const auto sizeFailure = [&](int a, const std::string& text) { return detail::sizeFailure(signature, a, text); };
    const auto kindFailure = [&](int a, const std::string& text) { return detail::kindFailure(signature, a, text); };
    const bool inputsMet = signature.inputsAtLeast ? nrhs >= signature.inputs : nrhs == signature.inputs;
    if (!inputsMet)
        return Failure{Failure::Kind::Type, std::to_string(signature.inputs) + " input arguments required."};
    if (signature.outputs >= 0 && nlhs >= 0 && nlhs != signature.outputs)
        return Failure{Failure::Kind::Type, std::to_string(signature.outputs) + " output arguments required."};
    if (signature.emptyMeansDone >= 0 && shapes[signature.emptyMeansDone].rows == 0) return std::nullopt;

    for (std::size_t r = 0; r < signature.ruleCount; ++r) {
        const Rule& rule = signature.rules[r];
        const int a = rule.argument;
        const Shape& shape = shapes[a];
        const std::int64_t n = detail::countOf(rule.count, shapes);
        const auto within = [](std::size_t dimension, std::int64_t limit) {
            return limit >= 0 && dimension <= static_cast<std::size_t>(limit);
        };
        const auto equals = [](std::size_t dimension, std::int64_t count) {
            return count >= 0 && dimension == static_cast<std::size_t>(count);
        };
        const auto number = [n] { return std::to_string(n); };
        switch (rule.test) {
            case Check::Rows:
                if (!equals(shape.rows, n)) return sizeFailure(a, "have " + number() + " rows");
                break;
            case Check::Cols:
                if (!equals(shape.cols, n)) return sizeFailure(a, "have " + number() + " columns");
                break;
            case Check::ColsAtLeast:
                if (within(shape.cols, n - 1)) return sizeFailure(a, "have at least " + number() + " columns");
                break;
            case Check::ElementsAtLeast:
                if (within(shape.elements(), n - 1)) return sizeFailure(a, "have at least " + number() + " elements");
                break;
            case Check::RowsAtMost:
                if (!within(shape.rows, n)) return sizeFailure(a, "have at most " + number() + " rows");
                break;
            case Check::ColsAtMost:
                if (!within(shape.cols, n)) return sizeFailure(a, "have at most " + number() + " columns");
                break;
            case Check::Double:
                if (!shape.isDouble) return kindFailure(a, "be double");
                break;
            case Check::Int32:
                if (!shape.isInt32) return kindFailure(a, "be integer");
                break;
            case Check::NotSparse:
                if (shape.sparse) return kindFailure(a, "not be sparse");
                break;
            case Check::NotComplex:
                if (shape.complex) return kindFailure(a, "not be complex");
                break;
            case Check::ElementLimit: {
                const auto most = [](const char* what) { return "have at most " + std::to_string(kMaxCount) + what; };
                if (!within(shape.rows, kMaxCount)) return sizeFailure(a, most(" rows"));
                if (!within(shape.cols, kMaxCount)) return sizeFailure(a, most(" columns"));
                // rows * cols is not formed until both factors are known to be small.
                if (shape.rows != 0 && shape.cols > static_cast<std::size_t>(kMaxCount) / shape.rows)
                    return sizeFailure(a, most(" elements"));
                break;
            }
            case Check::IndicesBelow: {
                const std::size_t count = detail::valuesRead(rule, shape);
                const std::int32_t* data = values.indicesOf(a, count);
                if (data == nullptr) break;
                if (auto failure = detail::indexFailure(signature, rule, data, count, n)) return failure;
                break;
            }
            case Check::Points:
                if (shape.dimensions > 2 || shape.cols != 2) return sizeFailure(a, detail::pointsText(shape));
                break;
        }
    }
    return std::nullopt;
}

// A double control scalar as a 32-bit signed integer, truncated toward zero;
// NaN gives 0 and values beyond the int32 range give its nearest end.
inline std::int32_t truncateToInt32(double value) {
    if (value != value) return 0;  // NaN
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);  // truncates toward zero
}

}  // namespace arguments
