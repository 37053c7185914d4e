function varargout = match_points(varargin)
%MATCH_POINTS Match two 2-D point sets.
%   [MATCH, CONFIDENCE, INFO] = MATCH_POINTS(P1, P2) matches the points of P1
%   to those of P2, as the graphmatch program's "match" command does: the
%   smaller set into the larger (the result does not depend on the order the
%   sets are given in), triangles of it described by OSTRANE, third-order
%   affinities to the nearest triangles of the other set, a matcher (DRAVEL
%   or SUNMERE), an optimal one-to-one assignment and a search on the
%   third-order score (TOLBIN). Larger sets are matched from a seed of
%   central points, grown outward. Where a similarity found first from codes
%   of near neighbours places the smaller set far beyond chance, the
%   matchers run over the few candidates it proposes. The same seed gives, bit for bit, the
%   matching of the program and of Python's graphmatch.match_points.
%
%   [...] = MATCH_POINTS(P1, P2, NAME, VALUE, ...) sets options; names are
%   matched in any case:
%     'Method'            'walk' (default, DRAVEL) or 'power' (SUNMERE)
%     'Seed'              seed of the triangle sampling, a whole number (1)
%     'MinConfidence'     matches of lower confidence are left out (0)
%     'AllowMirror'       also try P2 mirrored, keep the better score (false)
%     'Refine'            the search on the score after the matcher (true)
%     'Polish'            the matching reassigned under the similarity it
%                         implies, where that explains the matches (true)
%     'SimilarityFirst'   where the smaller set has up to 60 points and a
%                         similarity found first places it far beyond
%                         chance, the matcher runs over the candidates that
%                         similarity proposes (true; false: every candidate)
%     'TransformModel'    after the polish: 'similarity', 'affine',
%                         'homography', 'warp' or 'auto' (default: a richer
%                         model where it explains the points better)
%     'Neighbours'        nearest descriptors per triangle, 0..1000 (0: chosen)
%     'TrianglesPerPoint' random triangles per point, 0..1000 (0: chosen)
%     'Scale'             affinity exp(-d^2/Scale), 0 or more (0: the mean d^2)
%     'WalkIterations'    walk iterations, 1..100000 (100)
%     'WalkAlpha'         walk weight, 0..1 (0.5)
%     'PowerMode'         SUNMERE normalisation, 0..3 (1)
%     'PowerWeighted'     SUNMERE weighting, 0 or 1 (1)
%     'PowerStart'        SUNMERE start value, above 0 (0.1)
%     'AllTriplesMaxPoints' above this size of P2 its triangles are sampled,
%                       0..250 (250)
%     'SampledDescriptors' budget of sampled triangles, about 16 bytes each (25e6)
%     'Threads'           threads of the match, 0 for every processor (1); the
%                         result is the same whatever their number
%     'Progress'          print a line as each stage of the match starts,
%                         "match_points: describe", ... (false); the result
%                         is the same with it or without
%   The former names 'Iterations', 'Alpha', 'Mode' and 'Weighted' are accepted.
%
%   Inputs:
%     P1, P2      n1-by-2 and n2-by-2 real double, one point per row,
%                 3 to 200000 points each, every coordinate finite
%
%   Outputs:
%     MATCH       n1-by-1 double: MATCH(i) is the row of P2 matched to row i
%                 of P1 (one-based), 0 where it is left unmatched: no free
%                 point of P2 near where the fitted similarity takes it (an
%                 outlier, a point outside the part the sets share), P1 the
%                 larger set and no point of P2 takes it, or MinConfidence
%     CONFIDENCE  n1-by-1 double in [0, 1]: how clearly each match beats its
%                 alternatives. Where INFO.polished, tanh((dn^2 - d^2) /
%                 (4 sigma^2)), d and dn the distances from where the fitted
%                 similarity takes the point to its partner and to the
%                 nearest other point of P2, sigma the noise of the pairs;
%                 otherwise 1 - b/v, v the matcher's value on the match and
%                 b the best other in its row or column. 0 where another
%                 point is nearer, for a point paired only to complete the
%                 matching, and where MATCH(i) is 0 but for MinConfidence
%     INFO        struct of what to act on:
%                   score        the matching's third-order score
%                   scale, rotation, translation
%                                the similarity the matches imply:
%                                P2(match(i), :) ~ scale * P1(i, :) * R' +
%                                translation, R the rotation by rotation
%                                radians (y negated first when mirrored)
%                   mirrored     P2 was matched as its mirror image
%                   polished     the polish replaced the search's matching
%                   residual     RMS distance of the fitted pairs, in P2's units
%                   pairsFitted  how many pairs the trimmed fit kept
%                   model        the model the matching was reassigned under:
%                                'similarity', 'affine', 'homography' or 'warp'
%                   modelMatrix  3-by-3 matrix of an affine map or homography
%                                on [x; y; 1] of P1 (empty for the others)
%                   warpLargest, warpMedian  a warp's largest and median
%                                displacement beyond the similarity
%                   modelResidual  RMS distance of the pairs under the model
%                   matched      the pairs in MATCH (its nonzero entries)
%                   unmatched    1-by-2: the points of P1 and of P2 left
%                                without a partner
%                   warnings     1-by-k struct array of code, text and
%                                identifier, when the result should not be
%                                trusted (see Warnings below); empty
%                                otherwise
%                   method, seed the settings used
%
%   Warnings: each of INFO.warnings is also raised with the host's warning,
%   whether INFO is asked for or not, under the identifier
%   graphmatch:match_points:ID, ID being its code with each hyphen dropped
%   and the letter after it capitalised:
%     degenerate     fewer than 3 distinct points, repeated or collinear points
%     fewPoints      so few points among many that chance fits them as well
%     farOutliers    points far beyond the others, left out of the scaling
%     mirrored       P2 looks mirrored; match again with 'AllowMirror', true
%     lowConfidence  the matching is probably wrong: most confidences low,
%                    or the fit explains no more points than chance
%     poorFit        most pairs away from the fitted similarity
%     ambiguous      a second similarity explains the points about as well
%   lastwarn gives the last one's identifier; warning('off', ID) silences one
%   (INFO.warnings still lists it), warning('off', 'all') every warning, and
%   warning('error', ID) makes it the call's error. To silence them for one
%   call: s = warning('off', 'graphmatch:match_points:lowConfidence');
%   [match, confidence, info] = match_points(P1, P2); warning(s);
%
%   Errors: a one-line message with an identifier, for try/catch:
%     graphmatch:match_points:badCall      too few inputs, more than 3 outputs
%     graphmatch:match_points:badPoints    P1 or P2 not n-by-2 real double
%                                          (the message gives its size),
%                                          fewer than 3 or more than 200000
%                                          points, a NaN or Inf coordinate
%     graphmatch:match_points:badOption    names and values in odd number, a
%                                          name that is not one row of text
%                                          (no NUL) or no option, a value out
%                                          of range
%     graphmatch:match_points:outOfMemory  not enough memory; the message
%                                          names the option that needs less
%     graphmatch:match_points:failed       anything else
%     graphmatch:interrupted               Ctrl-C (Octave)
%
%   Example:
%     P1 = rand(20, 2);
%     R = [cos(0.5) -sin(0.5); sin(0.5) cos(0.5)];
%     P2 = P1(randperm(20), :) * R' * 2 + 0.001 * randn(20, 2);
%     [match, confidence] = match_points(P1, P2, 'Method', 'power');
%     try
%       match_points(P1, P2, 'Alpha', 2);
%     catch err
%       disp(err.identifier)   % graphmatch:match_points:badOption
%     end
%
%   See also DRAVEL, SUNMERE, TOLBIN, OSTRANE, DEMO_GRAPHMATCH.

% This file holds the help text. The function is the MEX file match_points.mex
% (.mexa64, .mexw64, ...), which the host calls instead of this file when it
% is built and found first; reaching this code means it is not.
error('graphmatch:notCompiled', ...
      ['match_points: the MEX file match_points.%s is not built, or its folder comes after ' ...
       '%s on the path. Build it with build_graphmatch (in a checkout: make octave, ' ...
       'then addpath build/octave).'], mexext(), fileparts(mfilename('fullpath')));
end
