function varargout = sunmere(varargin)
%SUNMERE Power-iteration graph matching over affinities of order 1 to 3.
%   [XOUT, SCORE] = SUNMERE(X, IDX1, VAL1, IDX2, VAL2, IDX3, VAL3, IGNORED,
%   WEIGHTED, MODE) runs exactly 100 iterations. Each rebuilds an accumulator
%   from X plus the contributions of every affinity entry at the current
%   iterate, then rescales it to unit L2 norm as MODE selects.
%
%   Inputs (all real and full; indices are zero-based, in 0 .. M*N-1):
%     X         M-by-N double   initial assignment
%     IDX1      C1-by-1 int32   first-order candidates
%     VAL1      C1-by-1 double  first-order affinities
%     IDX2      C2-by-2 int32   second-order candidate pairs
%     VAL2      C2-by-1 double  second-order affinities
%     IDX3      C3-by-3 int32   third-order candidate triples
%     VAL3      C3-by-1 double  third-order affinities
%     IGNORED   1-by-1 double   checked, has no effect
%     WEIGHTED  1-by-1 double   1 weights each contribution by the iterate;
%                               any other value gives plain contributions
%     MODE      1-by-1 double   0: one global normalisation;
%                               2: ten sweeps of block then stripe passes;
%                               other: one block pass.
%                               A block is a run of N consecutive elements of
%                               X(:), a stripe every N-th element; for M = N
%                               they are the columns and the rows of X.
%   WEIGHTED and MODE are truncated toward zero.
%
%   Outputs:
%     XOUT      M-by-N double   the iterate after the 100th normalisation
%     SCORE     1-by-1 double   sum over the entries of x(p)^2, 2*(x(p)x(q))^2
%                               and 3*(x(p)x(q)x(r))^2 for orders 1, 2, 3,
%                               with x the iterate that entered the last
%                               iteration (one step behind XOUT)
%
%   SUNMERE needs both outputs: [XOUT, SCORE] = SUNMERE(...), or
%   [XOUT, ~] = SUNMERE(...) when the score is not wanted; a call with fewer
%   outputs is an error. With MODE 0, an X of zeros and no first-order
%   entries give an XOUT of NaN (a zero norm is divided by); block and
%   stripe passes leave a zero block or stripe unchanged.
%
%   Example:
%     X = ones(3) / 3;
%     idx3 = int32([0 4 8; 1 5 6]); val3 = [1; 0.5];
%     e1 = zeros(0,1,'int32'); e2 = zeros(0,2,'int32'); v = zeros(0,1);
%     [Xout, score] = sunmere(X, e1, v, e2, v, idx3, val3, 0, 1, 2)
%
%   See also DRAVEL, TOLBIN, OSTRANE, BUILD_GRAPHMATCH.


% This file holds the help text. The function is the MEX file sunmere.mex
% (.mexa64, .mexw64, ...), which the host calls instead of this file when it
% is built and found first; reaching this code means it is not.
error('graphmatch:notCompiled', ...
      ['sunmere: the MEX file sunmere.%s is not built, or its folder comes after ' ...
       '%s on the path. Build it with build_graphmatch (in a checkout: make octave, ' ...
       'then addpath build/octave).'], mexext(), fileparts(mfilename('fullpath')));
end
