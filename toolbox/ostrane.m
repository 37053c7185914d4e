function varargout = ostrane(varargin)
%OSTRANE Triangle descriptors of point triples.
%   [F1, F2] = OSTRANE(P1, P2, T, FOURTH) describes each listed triangle of
%   the point set P1 and every ordered triple of points of P2 by the signed
%   sines of its angles. A descriptor (D0, D1, D2) holds the sines at the
%   second, third and first vertex: negative when the triangle runs
%   counter-clockwise, positive when clockwise. It does not change under
%   translation, rotation and uniform scaling and changes sign under
%   mirroring. A triple with a repeated index gives [-10; -10; -10].
%
%   Inputs (all real and full):
%     P1      2-by-N1 double  first point set, one [x; y] per column
%     P2      2-by-N2 double  second point set, N2 <= 1290
%     T       3-by-NT int32   triangles of P1, zero-based indices 0 .. N1-1
%     FOURTH  anything        not read (pass [])
%
%   Outputs:
%     F1      3-by-NT double     descriptor of each column of T
%     F2      3-by-N2^3 double   descriptor of every ordered triple (j,k,l)
%                                of P2 (zero-based) in column
%                                (j*N2 + k)*N2 + l + 1; l varies fastest,
%                                so reshape(F2, 3, N2, N2, N2) is indexed
%                                (:, l+1, k+1, j+1)
%
%   OSTRANE needs both outputs: [F1, F2] = OSTRANE(...) (use [F1, ~] when
%   F2 is not wanted; it is computed anyway). F2 holds 3*N2^3 doubles, that
%   is 24*N2^3 bytes, allocated at once: 375 MB at N2 = 250 and 51 GB at the
%   limit N2 = 1290.
%
%   Example:
%     P = [0 1 0; 0 0 1];
%     [F1, F2] = ostrane(P, P, int32([0; 1; 2]), []);
%     F1   % [-0.7071; -0.7071; -1]
%
%   See also DRAVEL, SUNMERE, TOLBIN.


% This file holds the help text. The function is the MEX file ostrane.mex
% (.mexa64, .mexw64, ...), which the host calls instead of this file when it
% is built and found first; reaching this code means it is not.
error('graphmatch:notCompiled', ...
      ['ostrane: the MEX file ostrane.%s is not built, or its folder comes after ' ...
       '%s on the path. Build it with build_graphmatch (in a checkout: make octave, ' ...
       'then addpath build/octave).'], mexext(), fileparts(mfilename('fullpath')));
end
