function flags = graphmatch_compiler_flags(manufacturer, win32, compile_flags)
%GRAPHMATCH_COMPILER_FLAGS The mex arguments that keep the toolbox's numerics.
%   FLAGS = GRAPHMATCH_COMPILER_FLAGS(MANUFACTURER, WIN32, COMPILE_FLAGS)
%   gives the extra arguments of mex for the selected C++ compiler (the
%   Manufacturer of mex.getCompilerConfigurations): no fused multiply-add and
%   no extended precision. WIN32 is true for a 32-bit Windows build.
%   COMPILE_FLAGS is the flags line of mex_functions.txt, in GCC's spelling.
if strcmpi(manufacturer, 'Microsoft')
    % Visual C++'s counterpart: precise floating point; mex's own /O2 is
    % already its highest optimisation level.
    flags = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'};
else
    % GCC, MinGW-w64 and Clang all accept the GCC spelling. mex puts
    % CXXOPTIMFLAGS after CXXFLAGS: there the flags come last, after mex's
    % own -O2.
    extra = '';
    if win32
        extra = ' -msse2 -mfpmath=sse';
    end
    flags = {['CXXFLAGS=$CXXFLAGS -std=c++17' extra], ['CXXOPTIMFLAGS=$CXXOPTIMFLAGS ' compile_flags]};
end
end
