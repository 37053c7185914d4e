/*
 * Turns the JSON files of the test data folder into calls ready to run. The file stem is the
 * function name, which links the list of names to the loader. Pointers from inputPointers borrow
 * from the case, which must outlive them.
 */
#include "vectors.h"

#include <algorithm>
#include <filesystem>

std::vector<const mxArray*> ReferenceCase::inputPointers() const {
    std::vector<const mxArray*> pointers;
    for (const auto& input : inputs) pointers.push_back(input.get());
    return pointers;
}

std::vector<std::string> functionsWithReferenceCases() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(TEST_DATA_DIR))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    // Directory iteration has no specified order, so sorting keeps the list the same between
    // machines.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<ReferenceCase> loadReferenceCases(const std::string& function) {
    const array_json::Json root = array_json::readFile(std::string(TEST_DATA_DIR) + "/" + function + ".json");
    std::vector<ReferenceCase> cases;
    for (const array_json::Json& entry : root.at("cases")) {
        ReferenceCase c;
        c.label = entry.at("label").get<std::string>();
        for (const array_json::Json& input : entry.at("inputs")) c.inputs.push_back(array_json::arrayOf(input));
        c.outputs = array_json::matricesOf(entry.at("outputs"));
        // outputs32 stays empty for a case without this key.
        if (entry.contains("outputs_32bit_order")) c.outputs32 = array_json::matricesOf(entry.at("outputs_32bit_order"));
        cases.push_back(std::move(c));
    }
    return cases;
}
