/*
 * Reads JSON text into a tree of Value objects by recursive descent. parseFile loads the text and
 * parse hands it to a Parser, whose document method reads one value and insists that nothing but
 * space follows. All the parsing methods share one position that only moves forward, and the first
 * error throws with that position.
 */
#include "json.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace json {
namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    Value document() {
        Value value = parseValue();
        skipSpace();
        if (pos_ != text_.size()) fail("trailing text");
        return value;
    }

private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(pos_));
    }

    // The cast matters because isspace is undefined for negative char values, which bytes above
    // 127 may be.
    void skipSpace() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }

    // Skips space but leaves the character unread. It throws at the end of the text, so callers
    // need no bounds test of their own.
    char peek() {
        skipSpace();
        if (pos_ >= text_.size()) fail("unexpected end");
        return text_[pos_];
    }

    void expect(char c) {
        if (peek() != c) fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    // Moves on only when the word matches, so parseValue can try several in turn. It does not skip
    // space; parseValue has already done that through peek.
    bool consumeWord(const char* word) {
        const std::string w(word);
        if (text_.compare(pos_, w.size(), w) != 0) return false;
        pos_ += w.size();
        return true;
    }

    Value parseValue() {
        const char c = peek();
        Value value;
        if (c == '{') {
            value.kind = Value::Kind::Object;
            ++pos_;
            // The empty object is handled before the loop, which demands a key on each pass. A
            // comma before the closing brace is therefore an error.
            if (peek() == '}') { ++pos_; return value; }
            for (;;) {
                const std::string key = parseString();
                expect(':');
                // When a key is repeated, the last value replaces the earlier one.
                value.members[key] = parseValue();
                if (peek() == ',') { ++pos_; continue; }
                expect('}');
                return value;
            }
        }
        if (c == '[') {
            value.kind = Value::Kind::Array;
            ++pos_;
            if (peek() == ']') { ++pos_; return value; }
            for (;;) {
                value.items.push_back(parseValue());
                if (peek() == ',') { ++pos_; continue; }
                expect(']');
                return value;
            }
        }
        if (c == '"') {
            value.kind = Value::Kind::String;
            value.text = parseString();
            return value;
        }
        if (consumeWord("true")) { value.kind = Value::Kind::Bool; value.boolean = true; return value; }
        if (consumeWord("false")) { value.kind = Value::Kind::Bool; return value; }
        // null returns the Value just as it was constructed.
        if (consumeWord("null")) return value;
        const char* start = text_.c_str() + pos_;
        char* end = nullptr;
        // strtod sets what counts as a number, so forms beyond JSON pass too: 0x1.8p+1 reads as 3.
        // If it consumes nothing, the text is not a value.
        value.number = std::strtod(start, &end);
        if (end == start) fail("bad value");
        pos_ += static_cast<std::size_t>(end - start);
        value.kind = Value::Kind::Number;
        return value;
    }

    std::string parseString() {
        expect('"');
        std::string out;
        // Reads characters directly rather than through peek, which would drop spaces inside the
        // string.
        while (pos_ < text_.size() && text_[pos_] != '"') {
            char c = text_[pos_++];
            if (c == '\\') {
                if (pos_ >= text_.size()) fail("bad escape");
                const char e = text_[pos_++];
                switch (e) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'u': fail("\\u escapes are not needed here");
                // Other escaped characters stand for themselves, which covers the quote, the
                // backslash and the slash.
                default: c = e;
                }
            }
            out += c;
        }
        // The loop also stops at the end of the text, so an unclosed string fails here.
        expect('"');
        return out;
    }

    // Held by reference: the text must outlive the parser.
    const std::string& text_;
    std::size_t pos_ = 0;
};

}  // namespace

// Throws for an unknown key instead of inserting one. The reference returned points into this
// Value.
const Value& Value::operator[](const std::string& key) const {
    const auto found = members.find(key);
    if (found == members.end()) throw std::out_of_range("JSON: no member " + key);
    return found->second;
}

Value parse(const std::string& text) { return Parser(text).document(); }

Value parseFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    // An empty file gives empty text, which parse refuses with an unexpected end at offset 0.
    std::stringstream buffer;
    buffer << in.rdbuf();
    return parse(buffer.str());
}

}  // namespace json
