function varargout = dravel(varargin)
%DRAVEL Random-walk graph matching over third-order affinities.
%   OUT = DRAVEL(X, IDX1, VAL1, IDX2, VAL2, IDX3, VAL3, MAXITER, ALPHA)
%   alternates a random walk along the hyperedges of a third-order affinity
%   list with a jump distribution (exponential inflation of the walk result,
%   then repeated row-then-column normalisation), mixes the two by ALPHA and
%   returns the final distribution over the candidate correspondences.
%
%   Inputs (all real and full):
%     X        M-by-N double   initial assignment; normalised to sum 1
%     IDX1     C1-by-1 int32   first-order candidates (checked, not used)
%     VAL1     C1-by-1 double  first-order affinities (checked, not used)
%     IDX2     C2-by-2 int32   second-order candidates (checked, not used)
%     VAL2     C2-by-1 double  second-order affinities (checked, not used)
%     IDX3     C3-by-3 int32   third-order candidate triples, zero-based
%                              linear indices into X, in 0 .. M*N-1
%     VAL3     C3-by-1 double  third-order affinities
%     MAXITER  1-by-1 double   iteration limit, truncated toward zero;
%                              0 or less (or NaN) gives an all-zero result
%     ALPHA    1-by-1 double   weight of the walk against the jump (0 .. 1)
%
%   Output:
%     OUT      M-by-N double   the last iterate, summing to 1. The iteration
%                              stops when an iterate changes by at most 1e-6
%                              (sum of squared differences) or after MAXITER;
%                              on some problems the iterates alternate between
%                              two states and only MAXITER ends the iteration.
%
%   Empty lists must keep their widths: zeros(0,1,'int32'), zeros(0,2,'int32').
%
%   DRAVEL needs its output: OUT = DRAVEL(...) (nine inputs, exactly one
%   output; a call that discards the result is an error). An X whose total
%   is zero, an empty IDX3 or affinities that are all zero give an OUT of
%   NaN.
%
%   Example:
%     X = ones(3) / 9;
%     idx3 = int32([0 4 8; 1 5 6; 2 3 7]);   % triples of candidates
%     val3 = [1; 0.5; 0.2];
%     e1 = zeros(0,1,'int32'); e2 = zeros(0,2,'int32'); v = zeros(0,1);
%     out = dravel(X, e1, v, e2, v, idx3, val3, 100, 0.2)
%
%   See also SUNMERE, TOLBIN, OSTRANE, BUILD_GRAPHMATCH.


% This file holds the help text. The function is the MEX file dravel.mex
% (.mexa64, .mexw64, ...), which the host calls instead of this file when it
% is built and found first; reaching this code means it is not.
error('graphmatch:notCompiled', ...
      ['dravel: the MEX file dravel.%s is not built, or its folder comes after ' ...
       '%s on the path. Build it with build_graphmatch (in a checkout: make octave, ' ...
       'then addpath build/octave).'], mexext(), fileparts(mfilename('fullpath')));
end
