// Building and raising the one-line error messages of the MEX files.
#pragma once

#include <cstddef>
#include <sstream>

#include "mex_api.h"

namespace messages {

// A message's text, held in the frame that raises it: every host copies the
// text inside mexErrMsgTxt, before it leaves the call, so nothing has to
// outlive the raise and no state is shared between calls or threads.
struct Text {
    static constexpr std::size_t kCapacity = 512;  // every message is a short line
    char chars[kCapacity];
};

// Copies the stream's text into `text`; a longer text would be cut, never overrun.
void copyInto(const std::ostringstream& stream, Text& text);

// Writes the pieces to a text stream in order with no separators, ends the
// line, and raises the text; does not return. The stream is destroyed before
// the raise, because the host may leave the call by a long jump, which would
// skip the destructor of anything still alive.
template <typename... Pieces>
[[noreturn]] void raise(const Pieces&... pieces) {
    Text text;
    {
        std::ostringstream stream;
        // A stream swallows a failed allocation and keeps what it had; with
        // badbit in its exception mask it passes the failure on instead, so
        // that no cut message is ever raised.
        stream.exceptions(std::ios::badbit);
        (stream << ... << pieces);
        stream << '\n';
        copyInto(stream, text);
    }
    mexapi::raiseError(text.chars);
}

}  // namespace messages
