/*
 * Moves a message from its stream into a plain fixed buffer.
 */
#include "messages.h"

#include <cstring>
#include <string>

namespace messages {

void copyInto(const std::ostringstream& stream, Text& text) {
    const std::string content = stream.str();
    // At 512 characters, 511 are kept, leaving room for the terminator.
    const std::size_t length = content.size() < Text::kCapacity ? content.size() : Text::kCapacity - 1;
    std::memcpy(text.chars, content.data(), length);
    text.chars[length] = '\0';
}

}  // namespace messages
