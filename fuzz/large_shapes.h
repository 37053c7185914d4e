// The large-shape mode of the fuzz targets' decoder (flags bit 1, see
// fuzzed_call.h): dimensions up to a few thousand and beyond, lists up to
// millions of entries, filled from a short pattern so that one call stays
// cheap. Used by decodeCall only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzed_call.h"

namespace fuzzing {

// Reads the fuzzer's bytes in order; past the end every byte is 0.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return position_ < size_ ? data_[position_++] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// The inputs of a large-shape call, decoded after the three header bytes.
void decodeLargeInputs(const std::string& function, int nrhs, ByteReader& bytes, DecodedCall& call);

}  // namespace fuzzing
