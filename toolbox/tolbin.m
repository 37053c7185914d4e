function varargout = tolbin(varargin)
%TOLBIN Third-order score of an assignment.
%   SCORE = TOLBIN(INDICES, VALUES, ASSIGNMENT) returns the sum over the rows
%   e of INDICES of VALUES(e) * x(i) * x(j) * x(k), where (i, j, k) are the
%   zero-based candidate indices in row e and x = ASSIGNMENT(:). Terms are
%   added in row order; repeated and permuted rows each count. The 64-bit
%   build multiplies each term as ((x(i)*VALUES(e))*x(j))*x(k), the 32-bit
%   one (tolbin.mexw32) as ((x(j)*x(k))*x(i))*VALUES(e), so their scores can
%   differ in the last bit.
%
%   Inputs (all real and full):
%     INDICES     C-by-3 int32  candidate triples in 0 .. numel(ASSIGNMENT)-1
%                               (columns beyond the third are ignored)
%     VALUES      double        at least C affinities, any shape
%     ASSIGNMENT  double        any shape
%   An INDICES with no rows gives 0 without looking at the other inputs.
%   Inputs beyond the third are ignored. Only the first C values and the
%   elements of ASSIGNMENT that INDICES names are read: in Octave, a range
%   such as 1:1e12 (or a diagonal matrix of VALUES, eye(1e6)) is not made
%   whole, its elements are asked for by indexing.
%
%   Output:
%     SCORE       1-by-1 double
%
%   Example:
%     x = [0.5 0; 0 0.5];
%     tolbin(int32([0 3 3; 0 0 3]), [2; 1], x)   % 2*0.5^3 + 1*0.5^3
%
%   See also DRAVEL, SUNMERE, OSTRANE, BUILD_GRAPHMATCH.

% This file holds the help text. The function is the MEX file tolbin.mex
% (.mexa64, .mexw64, ...), which the host calls instead of this file when it
% is built and found first; reaching this code means it is not.
error('graphmatch:notCompiled', ...
      ['tolbin: the MEX file tolbin.%s is not built, or its folder comes after ' ...
       '%s on the path. Build it with build_graphmatch (in a checkout: make octave, ' ...
       'then addpath build/octave).'], mexext(), fileparts(mfilename('fullpath')));
end
