#include "messages.h"

#include <cstring>
#include <string>

#include "mex_api.h"

namespace messages {
namespace {

// Every message is a short line; a longer one would be cut, never overrun.
char storedText[512];

}  // namespace

void store(const std::ostringstream& stream) {
    const std::string text = stream.str();
    const std::size_t length = text.size() < sizeof storedText ? text.size() : sizeof storedText - 1;
    std::memcpy(storedText, text.data(), length);
    storedText[length] = '\0';
}

void raiseStored() { mexapi::raiseError(storedText); }

}  // namespace messages
