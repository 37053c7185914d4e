// A small JSON reader for the test data files: objects, arrays, strings,
// numbers, booleans and null.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace json {

struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    const Value& operator[](const std::string& key) const;
    const Value& operator[](std::size_t index) const { return items.at(index); }
    std::size_t size() const { return kind == Kind::Object ? members.size() : items.size(); }
    bool has(const std::string& key) const { return members.count(key) != 0; }
};

Value parse(const std::string& text);
Value parseFile(const std::string& path);

}  // namespace json
