// Loading a MEX file and calling its entry point as MATLAB does: the inputs
// are the caller's, the outputs go to the caller, every other array that the
// call made is freed when it returns, and all of them when it raises.
#include "embedded_host.h"
#include "host_state.h"

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace embedded {
namespace {

// On Windows the long jump leaves the MEX file's frames without unwinding
// them: the C library's longjmp would unwind through their SEH tables on
// 64-bit, and a thrown exception cannot cross statically linked runtimes on
// 32-bit. GCC's builtins do neither, in both word sizes.
#if defined(_WIN32) && defined(__GNUC__)
using JumpBuffer = void* [5];
#define HOST_SETJMP(buffer) __builtin_setjmp(buffer)
#define HOST_LONGJMP(buffer) __builtin_longjmp(buffer, 1)
#else
using JumpBuffer = std::jmp_buf;
#define HOST_SETJMP(buffer) setjmp(buffer)
#define HOST_LONGJMP(buffer) std::longjmp(buffer, 1)
#endif

struct CallState {
    detail::ArrayTracker arrays;
    RaiseMode mode = RaiseMode::Throw;
    JumpBuffer jump;
    char jumpText[4096];
    char jumpIdentifier[256];
    std::vector<RaisedWarning> warnings;
    std::string printed;
};

// The call that is running on this thread, if any. Each thread has its own,
// so that calls on several threads at once never see each other's arrays or
// long-jump targets.
thread_local CallState* activeCall = nullptr;

// Makes `state` the active call of this thread for the guard's lifetime, and
// its tracker the one that records the arrays made, and restores the ones
// before them on every way out, exceptions included.
class ActiveCallGuard {
public:
    explicit ActiveCallGuard(CallState& state)
        : previous_(activeCall), previousTracker_(detail::trackArrays(&state.arrays)) {
        activeCall = &state;
    }
    ~ActiveCallGuard() {
        activeCall = previous_;
        detail::trackArrays(previousTracker_);
    }
    ActiveCallGuard(const ActiveCallGuard&) = delete;
    ActiveCallGuard& operator=(const ActiveCallGuard&) = delete;

private:
    CallState* previous_;
    detail::ArrayTracker* previousTracker_;
};

}  // namespace

#ifdef _WIN32
MexModule::MexModule(const std::string& path) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module)
        throw std::runtime_error("cannot load " + path + ": error " + std::to_string(GetLastError()));
    handle_ = module;
    entry_ = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "mexFunction")));
    if (!entry_) {
        FreeLibrary(module);
        throw std::runtime_error(path + " has no mexFunction");
    }
}

MexModule::~MexModule() { FreeLibrary(static_cast<HMODULE>(handle_)); }
#else
MexModule::MexModule(const std::string& path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error("cannot load " + path + ": " + dlerror());
    entry_ = reinterpret_cast<Entry>(dlsym(handle_, "mexFunction"));
    if (!entry_) {
        dlclose(handle_);
        throw std::runtime_error(path + " has no mexFunction");
    }
}

MexModule::~MexModule() { dlclose(handle_); }
#endif

namespace {

// Runs the entry point; kept apart from call() so that setjmp's frame holds
// nothing that a long jump could skip the destruction of.
void enter(CallState& state, void (*entry)(int, mxArray*[], int, const mxArray*[]), int nlhs,
           mxArray** plhs, int nrhs, const mxArray** prhs, CallResult& result) {
    if (state.mode == RaiseMode::LongJump) {
        if (HOST_SETJMP(state.jump) != 0) {
            result.failed = true;
            result.error = state.jumpText;
            result.identifier = state.jumpIdentifier;
            return;
        }
    }
    try {
        entry(nlhs, plhs, nrhs, prhs);
    } catch (const RaisedError& raised) {
        result.failed = true;
        result.error = raised.text;
        result.identifier = raised.identifier;
    } catch (const std::bad_alloc&) {
        result.failed = true;
        result.error = "out of memory";
    } catch (const std::exception& unexpected) {
        // MATLAB reports any other exception that leaves mexFunction as an error too.
        result.failed = true;
        result.error = unexpected.what();
    }
}

}  // namespace

CallResult MexModule::call(int nlhs, const std::vector<const mxArray*>& inputs,
                           RaiseMode mode) const {
    CallState state;
    state.mode = mode;
    std::vector<mxArray*> plhs(static_cast<size_t>(std::max(nlhs, 1)), nullptr);
    std::vector<const mxArray*> prhs(inputs);
    if (prhs.empty()) prhs.push_back(nullptr);  // a valid pointer even with no inputs

    CallResult result;
    result.outputs.reserve(plhs.size());  // handing the outputs over cannot fail
    {
        const ActiveCallGuard guard(state);
        try {
            enter(state, entry_, nlhs, plhs.data(), static_cast<int>(inputs.size()), prhs.data(), result);
        } catch (const std::bad_alloc&) {
            // Copying a long error text ran out of memory: the call still
            // ends with the out-of-memory error, and its arrays are freed below.
            result.failed = true;
            result.error = "out of memory";  // short enough to need no allocation
        }
    }

    result.warnings = std::move(state.warnings);
    result.printed = std::move(state.printed);
    result.arraysCreated = state.arrays.createdCount;
    for (mxArray* array : state.arrays.created) {
        const bool returned = std::find(plhs.begin(), plhs.end(), array) != plhs.end();
        if (result.failed || !returned) mxDestroyArray(array);
    }
    for (mxArray* output : plhs)
        result.outputs.emplace_back(result.failed ? nullptr : output);
    return result;
}

}  // namespace embedded

namespace {

void copyCut(char* to, std::size_t capacity, const char* text) {
    std::strncpy(to, text, capacity - 1);
    to[capacity - 1] = '\0';
}

// What printf would make of `format` and `arguments`.
std::string printed(const char* format, std::va_list arguments) {
    std::va_list measured;
    va_copy(measured, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measured);
    va_end(measured);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    return text;
}

}  // namespace

extern "C" void mexErrMsgTxt(const char* message) {
    using embedded::activeCall;
    if (activeCall && activeCall->mode == embedded::RaiseMode::LongJump) {
        copyCut(activeCall->jumpText, sizeof activeCall->jumpText, message);
        activeCall->jumpIdentifier[0] = '\0';
        HOST_LONGJMP(activeCall->jump);
    }
    throw embedded::RaisedError{message, ""};
}

extern "C" int mexPrintf(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = printed(format, arguments);
    va_end(arguments);
    // Outside a call, as MATLAB's command window would show it.
    if (embedded::activeCall)
        embedded::activeCall->printed += text;
    else
        std::fputs(text.c_str(), stdout);
    return static_cast<int>(text.size());
}

extern "C" void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...) {
    using embedded::activeCall;
    if (!identifier) identifier = "";
    std::va_list arguments;
    va_start(arguments, format);
    if (activeCall && activeCall->mode == embedded::RaiseMode::LongJump) {
        std::vsnprintf(activeCall->jumpText, sizeof activeCall->jumpText, format, arguments);
        va_end(arguments);
        copyCut(activeCall->jumpIdentifier, sizeof activeCall->jumpIdentifier, identifier);
        HOST_LONGJMP(activeCall->jump);
    }
    std::string text = printed(format, arguments);
    va_end(arguments);
    throw embedded::RaisedError{std::move(text), identifier};
}

// Recorded in the running call's result, in the order raised; outside any
// call, written to stderr as MATLAB would show it.
extern "C" void mexWarnMsgIdAndTxt(const char* identifier, const char* format, ...) {
    using embedded::activeCall;
    if (!identifier) identifier = "";
    std::va_list arguments;
    va_start(arguments, format);
    try {
        std::string text = printed(format, arguments);
        if (activeCall)
            activeCall->warnings.push_back({identifier, std::move(text)});
        else
            std::fprintf(stderr, "Warning: %s\n", text.c_str());
    } catch (const std::bad_alloc&) {
        // No memory to keep the warning: it is lost, and the call goes on
        // (a throw could not leave a MEX file called by a long-jump host).
    }
    va_end(arguments);
}
