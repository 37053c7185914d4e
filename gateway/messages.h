// Building and raising the one-line error messages of the MEX files.
#pragma once

#include <sstream>

namespace messages {

// Copies the stream's text into storage that outlives the call. The text is
// copied because the host may leave the call by a long jump, which would skip
// the destructors of anything still holding it.
void store(const std::ostringstream& stream);

// Raises the stored text as a MATLAB error; does not return.
[[noreturn]] void raiseStored();

// Writes the pieces to a text stream in order with no separators, ends the
// line, and raises the text. The stream is destroyed before the raise.
template <typename... Pieces>
[[noreturn]] void raise(const Pieces&... pieces) {
    {
        std::ostringstream stream;
        (stream << ... << pieces);
        stream << '\n';
        store(stream);
    }
    raiseStored();
}

}  // namespace messages
