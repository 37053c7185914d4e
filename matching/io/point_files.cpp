#include "io/point_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>
#include <unordered_map>
#include <utility>

#include "matchers/dense_matching.h"

namespace matching {
namespace {

std::string trimmed(const std::string& text, const char* blanks = " \t\r") {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The whole field as a finite decimal number, or false: std::from_chars
// takes no hexadecimal and no leading blanks, and a NUL or anything else
// after the number leaves part of the field unread. A leading '+' is
// allowed. A value too small for a normal double (1e-320, 1e-400) reads as
// its nearest double, 0 at the least; a value too large is refused.
bool parseNumber(const std::string& field, double& value) {
    const char* first = field.data();
    const char* const last = first + field.size();
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (end != last || first == last) return false;
    if (error == std::errc::result_out_of_range) value = std::strtod(std::string(first, last).c_str(), nullptr);
    else if (error != std::errc()) return false;
    return std::isfinite(value);
}

// The characters of a line that a message quotes.
constexpr std::size_t kShown = 40;

// At most kShown characters of a line, control and non-ASCII bytes written
// as \xNN, so that a binary file cannot fill the terminal.
std::string excerpt(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\') {
            shown += static_cast<char>(ch);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", ch);
            shown += escaped;
        }
    }
    if (text.size() > kShown) shown += "...";
    return shown;
}

std::string reason(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

// "name:number: what, found "excerpt"", the form of every message about a line.
[[noreturn]] void refuseLine(const std::string& name, long long number, const std::string& what,
                             const std::string& text, const char* found = ", found") {
    throw InputError(name + ":" + std::to_string(number) + ": " + what + found + " \"" + excerpt(text) + "\"");
}

// The columns option's name and value as `frontEnd` writes them, "X,Y"
// or the columns given in that front end's form.
std::string columnsName(FrontEnd frontEnd) {
    switch (frontEnd) {
        case FrontEnd::Program: return "--columns";
        case FrontEnd::Python: return "columns";
        case FrontEnd::Matlab: break;
    }
    return "'Columns'";
}

std::string columnsValue(FrontEnd frontEnd, const std::string& x, const std::string& y) {
    switch (frontEnd) {
        case FrontEnd::Program: return x + "," + y;
        case FrontEnd::Python: return "(" + x + ", " + y + ")";
        case FrontEnd::Matlab: break;
    }
    return "[" + x + " " + y + "]";
}

std::string columnsText(FrontEnd frontEnd, const std::string& x = "X", const std::string& y = "Y") {
    const char* between = frontEnd == FrontEnd::Program ? " " : frontEnd == FrontEnd::Python ? "=" : ", ";
    return columnsName(frontEnd) + between + columnsValue(frontEnd, x, y);
}

std::string idsText(FrontEnd frontEnd, int column) {
    const std::string n = std::to_string(column);
    switch (frontEnd) {
        case FrontEnd::Program: return "--ids " + n;
        case FrontEnd::Python: return "ids=" + n;
        case FrontEnd::Matlab: break;
    }
    return "'Ids', " + n;
}

// The x and y columns: those chosen, or else the first two, or with ids
// the two of three that the ids leave.
PointColumns pointColumnsOf(const PointFileOptions& options) {
    if (options.columns) return *options.columns;
    if (!options.ids) return {};
    return {*options.ids == 1 ? 2 : 1, *options.ids == 3 ? 2 : 3};
}

// The separators a file may use, in the order in which they are tried on
// its first data line; None reads the line as one field.
enum class Separator { Semicolon, Comma, Tab, Blanks, None };
constexpr Separator kSeparators[] = {Separator::Semicolon, Separator::Comma, Separator::Tab, Separator::Blanks,
                                     Separator::None};

const char* separatorName(Separator separator) {
    switch (separator) {
        case Separator::Semicolon: return "';'";
        case Separator::Comma: return "','";
        case Separator::Tab: return "a tab";
        case Separator::Blanks: return "blanks";
        case Separator::None: break;
    }
    return "',', ';', a tab or blanks";
}

bool separates(Separator separator, char ch) {
    switch (separator) {
        case Separator::Semicolon: return ch == ';';
        case Separator::Comma: return ch == ',';
        case Separator::Tab: return ch == '\t';
        case Separator::Blanks: return ch == ' ' || ch == '\t';
        case Separator::None: break;
    }
    return false;
}

// Whether `separator` occurs outside quotes in `text`, a line without
// blanks at its ends (None always does).
bool occursIn(Separator separator, const std::string& text) {
    if (separator == Separator::None) return true;
    bool quoted = false;
    for (const char ch : text) {
        if (ch == '"') quoted = !quoted;
        else if (!quoted && separates(separator, ch)) return true;
    }
    return false;
}

// The part of a line that is split into fields. With tabs as separators a
// tab at either end delimits an empty field, as a spreadsheet writes an
// empty first or last cell, so only spaces are cut there.
std::string splitText(const std::string& line, Separator separator) {
    return separator == Separator::Tab ? trimmed(line, " \r") : trimmed(line);
}

// Splits `text` into `fields` at `separator` (a run of them for blanks).
// A field in double quotes is read as a spreadsheet writes it: the
// separator inside is text, "" is one quote, and the quotes are not part
// of its value. False for a quoted field without its closing quote or
// with text after it.
bool splitFields(const std::string& text, Separator separator, std::vector<std::string>& fields) {
    const char* blanks = separator == Separator::Tab ? " " : " \t";
    const auto isBlank = [&](char ch) { return std::strchr(blanks, ch) != nullptr && ch != '\0'; };
    fields.clear();
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (true) {
        while (i < n && isBlank(text[i]) && !separates(separator, text[i])) ++i;
        std::string field;
        if (i < n && text[i] == '"') {
            for (++i;; ++i) {
                if (i == n) return false;
                if (text[i] != '"') {
                    field += text[i];
                } else if (i + 1 < n && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    break;
                }
            }
            for (++i; i < n && isBlank(text[i]) && !separates(separator, text[i]);) ++i;
            if (i < n && !separates(separator, text[i])) return false;
        } else {
            const std::size_t start = i;
            while (i < n && !separates(separator, text[i])) ++i;
            field = trimmed(text.substr(start, i - start), blanks);
        }
        fields.push_back(std::move(field));
        if (i == n) return true;
        if (separator == Separator::Blanks) {
            while (i < n && separates(separator, text[i])) ++i;
        } else {
            ++i;  // a separator at the end leaves an empty last field
        }
    }
}

// A number written with a decimal comma, such as "1,5" from a spreadsheet
// of a locale that writes so; not read, but named in the message.
bool decimalComma(std::string field) {
    const auto comma = field.find(',');
    if (comma == std::string::npos) return false;
    field[comma] = '.';
    double value;
    return parseNumber(field, value);
}

bool printable(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char ch) {
        const unsigned char byte = static_cast<unsigned char>(ch);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

// A file being read: its separator and number of columns once its first
// data line has set them.
class PointReader {
public:
    PointReader(const std::string& name, const PointFileOptions& options)
        : name_(name),
          columns_(pointColumnsOf(options)),
          chosen_(options.columns.has_value()),
          idColumn_(options.ids.value_or(0)),
          exact_(options.ids ? 3 : 2),
          needed_(std::max({columns_.x, columns_.y, idColumn_})),
          frontEnd_(options.frontEnd) {
        if (columns_.x < 1 || columns_.y < 1) throw std::invalid_argument("point columns are numbered from 1");
        if (const std::string problem = pointFileOptionsProblem(options); !problem.empty())
            throw std::invalid_argument(problem);
    }

    // `text` is the line without blanks at its ends, neither empty nor a comment.
    // True with the line's x and y (and its id, with ids), false for the header.
    bool add(const std::string& line, const std::string& text, long long number, double& x, double& y,
             std::vector<std::string>* ids) {
        if (!detected_) {
            if (!sawContent_ && isHeader(line, text)) {
                sawContent_ = true;
                header_ = line;
                headerNumber_ = number;
                return false;
            }
            sawContent_ = true;
            setSeparator(line, text, number);
            if (headerNumber_ != 0) checkHeader();
        }
        if (!splitFields(splitText(line, separator_), separator_, fields_))
            fail(number, "expected each quoted field to end with a quote", text);
        if (fields_.size() != width_) fail(number, expectedColumns(), text);
        if (!readChosen(x, y)) fail(number, notANumber(), text);
        if (idColumn_ > 0) addId(number, text, *ids);
        return true;
    }

private:
    // x and y from fields_, or false with badColumn_ set.
    bool readChosen(double& x, double& y) {
        if (fields_.size() < static_cast<std::size_t>(needed_)) return false;
        badColumn_ = columns_.x;
        if (!parseNumber(fields_[columns_.x - 1], x)) return false;
        badColumn_ = columns_.y;
        return parseNumber(fields_[columns_.y - 1], y);
    }

    bool fitsWidth(std::size_t size) const {
        return chosen_ ? size >= static_cast<std::size_t>(needed_) : size == exact_;
    }

    // The line's id: not empty, and no earlier line's, so that it names one point.
    void addId(long long number, const std::string& text, std::vector<std::string>& ids) {
        std::string& id = fields_[idColumn_ - 1];
        const std::string column = std::to_string(idColumn_);
        if (id.empty()) fail(number, "expected an id in column " + column + ", found an empty one:", text, "");
        const auto [earlier, added] = idLines_.emplace(id, number);
        if (!added)
            fail(number, "expected an id in column " + column + " that no earlier line has, found the one of line " +
                             std::to_string(earlier->second) + ":", text, "");
        ids.push_back(std::move(id));
    }

    // The first data line sets the separator: the first one under which its
    // x and y are numbers (without chosen columns, the only two fields). A
    // line that has none such is named in the message under the first
    // separator that gives it the columns asked for ("1,5;2,5": ';'), or
    // else the first one it has.
    void setSeparator(const std::string& line, const std::string& text, long long number) {
        std::optional<Separator> first, fitting;
        for (const Separator separator : kSeparators) {
            if (!occursIn(separator, text)) continue;
            if (!first) first = separator;
            if (!splitFields(splitText(line, separator), separator, fields_) || !fitsWidth(fields_.size())) continue;
            if (!fitting) fitting = separator;
            double x, y;
            if (readChosen(x, y)) {
                separator_ = separator;
                width_ = fields_.size();
                detected_ = true;
                return;
            }
        }
        const Separator fallback = fitting.value_or(*first);  // None always occurs
        separator_ = fallback;
        if (!splitFields(splitText(line, fallback), fallback, fields_))
            fail(number, "expected each quoted field to end with a quote", text);
        if (fields_.size() > exact_ && !chosen_)
            fail(number, expectedColumns() + ", found " + std::to_string(fields_.size()) +
                             " columns (choose x and y with " + columnsText(frontEnd_) + "):", text, "");
        if (!fitsWidth(fields_.size()))
            fail(number, std::string("expected ") + (chosen_ ? "at least " + std::to_string(needed_) + " columns"
                                                            : exactColumns()) +
                             " separated by " + separatorName(fallback), text);
        double x, y;
        readChosen(x, y);
        fail(number, notANumber(), text);
    }

    // A header: a first line, before any data, with fields for x and y
    // under one of the separators, neither of them empty nor a number. Its
    // number of columns is checked against the data's later, so that a
    // file of more columns than the data asked for is named at its data.
    bool isHeader(const std::string& line, const std::string& text) {
        if (!printable(text)) return false;
        for (const Separator separator : kSeparators) {
            if (occursIn(separator, text) && splitFields(splitText(line, separator), separator, fields_) &&
                fields_.size() >= static_cast<std::size_t>(needed_) && isNames(separator))
                return true;
        }
        return false;
    }

    // Neither x nor y is empty or a number, also not one with a decimal
    // comma, so that a file of such numbers is named at its first line.
    bool isNames(Separator separator) const {
        double value;
        for (const int column : {columns_.x, columns_.y}) {
            const std::string& field = fields_[column - 1];
            if (field.empty() || parseNumber(field, value) || (separator != Separator::Comma && decimalComma(field)))
                return false;
        }
        return true;
    }

    // The header, once the data have set the separator, has their number of columns.
    void checkHeader() {
        if (!splitFields(splitText(header_, separator_), separator_, fields_) || fields_.size() != width_ ||
            !isNames(separator_))
            fail(headerNumber_, "expected a header of " + std::to_string(width_) + " columns separated by " +
                                    separatorName(separator_), trimmed(header_));
    }

    // The columns of a line without chosen columns: the two numbers, or the id and them.
    std::string exactColumns() const { return exact_ == 2 ? "2 numbers" : "3 columns"; }

    std::string expectedColumns() const {
        return "expected " + (chosen_ ? std::to_string(width_) + " columns" : exactColumns()) + " separated by " +
               separatorName(separator_);
    }

    // Names the column that is not a number, and a decimal comma in a file
    // whose separator is not the comma.
    std::string notANumber() const {
        std::string message = "expected a finite number in column " + std::to_string(badColumn_);
        if (separator_ != Separator::Comma && decimalComma(fields_[badColumn_ - 1]))
            message += " (the decimal separator is '.', not ',')";
        return message;
    }

    [[noreturn]] void fail(long long number, const std::string& what, const std::string& text,
                           const char* found = ", found") const {
        refuseLine(name_, number, what, text, found);
    }

    const std::string name_;
    const PointColumns columns_;
    const bool chosen_;  // columns given, so lines may have more than two
    const int idColumn_;  // 0: no ids
    const std::size_t exact_;  // the columns of every line without chosen ones
    const int needed_;   // the largest column number
    const FrontEnd frontEnd_;
    std::unordered_map<std::string, long long> idLines_;  // each id read, and its line
    bool detected_ = false;  // separator_ and width_ set by the first data line
    Separator separator_ = Separator::None;
    std::size_t width_ = 0;  // columns of every line
    bool sawContent_ = false;  // a data line or the header
    std::string header_;
    long long headerNumber_ = 0;
    int badColumn_ = 0;
    std::vector<std::string> fields_;
};

// The parsed coordinates in blocks of a fixed size, so that a growing file
// is never copied into a larger array; put together once at the end, each
// block freed as soon as it is copied.
class Coordinates {
public:
    void add(double x, double y) {
        if (blocks_.empty() || blocks_.back().size() == kBlock) {
            blocks_.emplace_back();
            blocks_.back().reserve(kBlock);
        }
        blocks_.back().push_back(x);
        blocks_.back().push_back(y);
    }
    PointSet take() {
        PointSet points;
        std::size_t total = 0;
        for (const auto& block : blocks_) total += block.size();
        points.xy.reserve(total);
        for (auto& block : blocks_) {
            points.xy.insert(points.xy.end(), block.begin(), block.end());
            std::vector<double>().swap(block);
        }
        blocks_.clear();
        return points;
    }

private:
    static constexpr std::size_t kBlock = 1 << 16;  // doubles: 512 KB, an even number
    std::vector<std::vector<double>> blocks_;
};

// The longest line read: 64 bytes for each of the million columns that
// --columns may name, so that a file of such width fits, while input without
// line ends (/dev/zero, a binary file) is refused after that much.
constexpr std::size_t kLongestLine = std::size_t{1} << 26;

// How LineSplitter::next ended.
enum class LineEnd { Line, Eof, TooLong, NulByte };

// The lines of a stream of bytes that `fill(buffer, size)` reads a block at
// a time (the bytes read, fewer than `size` only at the end of the stream).
// A line ends at "\n", at "\r\n" or at a lone "\r" (old Mac files), even
// when the two bytes of "\r\n" fall in different blocks.
template <class Fill>
class LineSplitter {
public:
    explicit LineSplitter(Fill fill) : fill_(std::move(fill)) {}

    // The next line, without its end. Eof when nothing follows the last line
    // end; TooLong once a line passes kLongestLine bytes; NulByte for a line
    // holding a NUL byte, which no text file has, read only as far as a
    // message quotes it.
    LineEnd next(std::string& line) {
        line.clear();
        bool nul = false;
        while (true) {
            if (start_ == end_) {
                if (atEnd_) return nul ? LineEnd::NulByte : line.empty() ? LineEnd::Eof : LineEnd::Line;
                start_ = 0;
                end_ = fill_(buffer_, sizeof buffer_);
                atEnd_ = end_ < sizeof buffer_;
                continue;
            }
            if (afterReturn_) {  // the "\n" of a "\r\n" that the last line ended at
                afterReturn_ = false;
                if (buffer_[start_] == '\n') ++start_;
                continue;
            }
            const char* const from = buffer_ + start_;
            const char* const stop = std::find_if(from, static_cast<const char*>(buffer_ + end_), [](char ch) {
                return ch == '\n' || ch == '\r' || ch == '\0';
            });
            const std::size_t room = (nul ? kShown + 1 : kLongestLine) - line.size();
            if (static_cast<std::size_t>(stop - from) > room) {
                line.append(from, room);
                start_ += room;
                return nul ? LineEnd::NulByte : LineEnd::TooLong;
            }
            line.append(from, stop);
            start_ += stop - from;
            if (start_ == end_) continue;
            const char ch = buffer_[start_++];
            if (ch == '\0') {
                nul = true;
                line += ch;
                if (line.size() > kShown) return LineEnd::NulByte;
                continue;
            }
            afterReturn_ = ch == '\r';
            return nul ? LineEnd::NulByte : LineEnd::Line;
        }
    }

private:
    Fill fill_;
    char buffer_[65536];
    std::size_t start_ = 0, end_ = 0;  // unread bytes of the buffer
    bool atEnd_ = false;
    bool afterReturn_ = false;  // the last line ended at "\r"
};

// Every line of a file, as readPoints reads them.
template <class Fill>
PointsWithIds readLines(LineSplitter<Fill>& lines, const std::string& name, const PointFileOptions& options) {
    PointReader reader(name, options);
    Coordinates coordinates;
    PointsWithIds read;
    std::string line;
    for (long long number = 1;; ++number) {
        switch (lines.next(line)) {
            case LineEnd::Eof:
                read.points = coordinates.take();
                return read;
            case LineEnd::TooLong:
                refuseLine(name, number, "expected a line of at most " + std::to_string(kLongestLine) +
                                             " bytes, found a longer one:", line, "");
            case LineEnd::NulByte: {
                const bool utf16 = number == 1 && (line.rfind("\xFF\xFE", 0) == 0 || line.rfind("\xFE\xFF", 0) == 0);
                refuseLine(name, number, utf16 ? "expected text, found a NUL byte (UTF-16 text: save the file as UTF-8):"
                                               : "expected text, found a NUL byte (not a text file):", line, "");
            }
            case LineEnd::Line: break;
        }
        // A UTF-8 byte-order mark, as some spreadsheets write, starts the file.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') continue;
        double x = 0.0, y = 0.0;
        if (reader.add(line, text, number, x, y, &read.ids)) coordinates.add(x, y);
    }
}

// Whether a field needs quotes to be read back as it is: a separator or a
// quote in it, a blank at either end, or a '#' that would start a comment.
bool needsQuotes(const std::string& field) {
    if (field.empty()) return true;
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
    if (field[0] == '#' || blank(field.front()) || blank(field.back())) return true;
    return field.find_first_of(",;\t\"\r\n") != std::string::npos;
}

void writeField(std::ostream& out, const std::string& field) {
    if (!needsQuotes(field)) {
        out << field;
        return;
    }
    out << '"';
    for (const char ch : field) out << (ch == '"' ? "\"\"" : std::string(1, ch));
    out << '"';
}

}  // namespace

std::string pointFileOptionsProblem(const PointFileOptions& options) {
    const PointColumns columns = pointColumnsOf(options);
    const FrontEnd frontEnd = options.frontEnd;
    const std::string chosen =
        options.columns ? columnsText(frontEnd, std::to_string(columns.x), std::to_string(columns.y)) : "";
    const auto outOfRange = [](int column) { return column < 1 || column > kMostColumns; };
    const std::string range = ": columns are numbered from 1 to " + std::to_string(kMostColumns);
    if (options.columns && (outOfRange(columns.x) || outOfRange(columns.y))) return chosen + range;
    if (options.columns && columns.x == columns.y)
        return columnsName(frontEnd) + ": x and y need two different columns, such as " +
               columnsValue(frontEnd, "2", "3");
    if (!options.ids) return "";
    const int ids = *options.ids;
    if (outOfRange(ids)) return idsText(frontEnd, ids) + range;
    if (!options.columns && ids > 3)
        return idsText(frontEnd, ids) + ": without " + columnsName(frontEnd) +
               " a file has three columns (the ids, x and y); name the x and y columns with " + columnsText(frontEnd);
    if (ids == columns.x || ids == columns.y)
        return idsText(frontEnd, ids) + ": " + chosen + " reads column " + std::to_string(ids) + " as " +
               (ids == columns.x ? "x" : "y") + "; the ids need a column of their own";
    return "";
}

PointSet readPoints(std::istream& in, const std::string& name, const PointFileOptions& options) {
    return readPointsWithIds(in, name, options).points;
}

PointsWithIds readPointsWithIds(std::istream& in, const std::string& name, const PointFileOptions& options) {
    LineSplitter lines([&in](char* buffer, std::size_t size) {
        in.read(buffer, static_cast<std::streamsize>(size));
        return static_cast<std::size_t>(in.gcount());
    });
    PointsWithIds read = readLines(lines, name, options);
    if (in.bad()) throw InputError(name + ": read error");
    return read;
}

PointSet readPointsFile(const std::string& path, const PointFileOptions& options) {
    return readPointsFileWithIds(path, options).points;
}

PointsWithIds readPointsFileWithIds(const std::string& path, const PointFileOptions& options) {
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : path;
    std::FILE* file = standardInput ? stdin : nullptr;
    errno = 0;
    if (!standardInput) {
        file = std::fopen(path.c_str(), "rb");
        if (!file) throw InputError(path + ": cannot open the file" + reason(errno));
    }
    // Read a block at a time: the file is never held whole, only its points
    // and a line. A read error ends the lines, without the block it cut
    // short; it is reported after them, as the reason.
    int error = 0;
    LineSplitter lines([&](char* buffer, std::size_t size) -> std::size_t {
        const std::size_t got = std::fread(buffer, 1, size, file);
        if (got < size && std::ferror(file)) {
            error = errno != 0 ? errno : EIO;
            return 0;
        }
        return got;
    });
    try {
        PointsWithIds read = readLines(lines, name, options);
        if (!standardInput) std::fclose(std::exchange(file, nullptr));
        if (error != 0) throw InputError(name + ": cannot read the file" + reason(error));
        return read;
    } catch (...) {
        if (!standardInput && file) std::fclose(file);
        throw;
    }
}

void writeMatches(std::ostream& out, const Matching& matching) {
    out << "point1,point2,confidence\n";
    out << std::setprecision(6);
    for (std::size_t i = 0; i < matching.match.size(); ++i)
        if (matching.match[i] >= 0)
            out << i + 1 << ',' << matching.match[i] + 1 << ',' << matching.confidence[i] << '\n';
}

void writeMatches(std::ostream& out, const Matching& matching, const std::vector<std::string>& firstIds,
                  const std::vector<std::string>& secondIds) {
    out << "id1,id2,confidence\n";
    out << std::setprecision(6);
    for (std::size_t i = 0; i < matching.match.size(); ++i) {
        if (matching.match[i] < 0) continue;
        writeField(out, firstIds[i]);
        out << ',';
        writeField(out, secondIds[matching.match[i]]);
        out << ',' << matching.confidence[i] << '\n';
    }
}

}  // namespace matching
