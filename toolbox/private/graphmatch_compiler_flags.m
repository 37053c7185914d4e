function flags = graphmatch_compiler_flags(manufacturer, win32)
%GRAPHMATCH_COMPILER_FLAGS The mex arguments that keep the toolbox's numerics.
%   FLAGS = GRAPHMATCH_COMPILER_FLAGS(MANUFACTURER, WIN32) gives the extra
%   arguments of mex for the selected C++ compiler (the Manufacturer of
%   mex.getCompilerConfigurations): no fused multiply-add and no extended
%   precision. WIN32 is true for a 32-bit Windows build.
if strcmpi(manufacturer, 'Microsoft')
    flags = {'COMPFLAGS=$COMPFLAGS /std:c++17 /fp:precise'};
else
    % GCC, MinGW-w64 and Clang all accept the GCC spelling.
    extra = '';
    if win32
        extra = ' -msse2 -mfpmath=sse';
    end
    flags = {['CXXFLAGS=$CXXFLAGS -std=c++17 -ffp-contract=off' extra]};
end
end
