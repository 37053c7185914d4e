#include "vectors.h"

#include <cstdlib>
#include <stdexcept>

#include "json.h"

namespace {

double doubleFrom(const json::Value& value) {
    if (value.kind == json::Value::Kind::Number) return value.number;
    char* end = nullptr;
    const double parsed = std::strtod(value.text.c_str(), &end);
    if (end == value.text.c_str() || *end != '\0') throw std::runtime_error("bad double " + value.text);
    return parsed;
}

embedded::ArrayPtr arrayFrom(const json::Value& description) {
    const std::string& cls = description["class"].text;
    const int rows = static_cast<int>(description["rows"].number);
    const int cols = static_cast<int>(description["cols"].number);
    const json::Value& data = description["data"];
    if (cls == "double") {
        std::vector<double> values;
        for (std::size_t i = 0; i < data.size(); ++i) values.push_back(doubleFrom(data[i]));
        return embedded::makeDoubles(rows, cols, values);
    }
    if (cls == "int32") {
        std::vector<std::int32_t> values;
        for (std::size_t i = 0; i < data.size(); ++i)
            values.push_back(static_cast<std::int32_t>(data[i].number));
        return embedded::makeInt32s(rows, cols, values);
    }
    throw std::runtime_error("unknown class " + cls);
}

std::vector<ExpectedMatrix> matricesFrom(const json::Value& list) {
    std::vector<ExpectedMatrix> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        ExpectedMatrix m;
        m.rows = static_cast<int>(list[i]["rows"].number);
        m.cols = static_cast<int>(list[i]["cols"].number);
        for (std::size_t k = 0; k < list[i]["data"].size(); ++k)
            m.values.push_back(doubleFrom(list[i]["data"][k]));
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace

std::vector<const mxArray*> ReferenceCase::inputPointers() const {
    std::vector<const mxArray*> pointers;
    for (const auto& input : inputs) pointers.push_back(input.get());
    return pointers;
}

std::vector<ReferenceCase> loadReferenceCases(const std::string& function) {
    const json::Value root = json::parseFile(std::string(TEST_DATA_DIR) + "/" + function + ".json");
    std::vector<ReferenceCase> cases;
    const json::Value& list = root["cases"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        ReferenceCase c;
        c.label = list[i]["label"].text;
        for (std::size_t k = 0; k < list[i]["inputs"].size(); ++k)
            c.inputs.push_back(arrayFrom(list[i]["inputs"][k]));
        c.outputs = matricesFrom(list[i]["outputs"]);
        if (list[i].has("outputs_32bit_order")) c.outputs32 = matricesFrom(list[i]["outputs_32bit_order"]);
        cases.push_back(std::move(c));
    }
    return cases;
}
