function test_transform_model()
%TEST_TRANSFORM_MODEL 'TransformModel': the model named in info, an affine
%   map's matrix in the caller's coordinates, a warp's size, the similarity
%   kept by default on similar sets, and the values refused.
[x, y] = meshgrid(-2.5:1:2.5, -2.5:1:2.5);
rand('twister', 5);
P1 = [x(:) y(:)] + 0.5 * rand(36, 2) - 0.25;
A = [1.2 0.3 1.0; -0.1 0.8 3.0; 0 0 1];
P2 = P1 * A(1:2, 1:2)' + A(1:2, 3)';
[match, ~, info] = match_points(P1, P2, 'TransformModel', 'affine');
n = size(P1, 1);
expect_true(isequal(match(:)', 1:n), 'matched %d of %d under the affine map', sum(match(:)' == 1:n), n);
expect_true(strcmp(info.model, 'affine') && isequal(size(info.modelMatrix), [3 3]) && ...
            norm(info.modelMatrix - A) < 1e-6, 'model %s, matrix %s', info.model, mat2str(info.modelMatrix, 4));
expect_true(info.modelResidual < 1e-6 && info.residual > 0.1, 'residuals %g under the model, %g under a similarity', ...
            info.modelResidual, info.residual);

W = P1 + 0.9 * sin(0.5 * [P1(:, 2) P1(:, 1)]);
[~, ~, warped] = match_points(P1, W, 'TransformModel', 'warp');
expect_true(strcmp(warped.model, 'warp') && isempty(warped.modelMatrix) && warped.warpLargest > 0.3 && ...
            warped.warpMedian > 0 && warped.warpMedian <= warped.warpLargest, 'warp: %s, %g, %g', warped.model, ...
            warped.warpLargest, warped.warpMedian);

S = 1.5 * P1 * [0.8 0.6; -0.6 0.8] + [2 -1];
[m1, c1, plain] = match_points(P1, S);
[m2, c2] = match_points(P1, S, 'TransformModel', 'similarity');
expect_true(strcmp(plain.model, 'similarity') && isempty(plain.modelMatrix) && isequal(m1, m2) && isequal(c1, c2), ...
            'similar sets: model %s, same matching %d', plain.model, isequal(m1, m2) && isequal(c1, c2));

for bad = {'rigid', 3}
    try
        match_points(P1, S, 'TransformModel', bad{1});
        error('TransformModel %s was accepted', mat2str(bad{1}));
    catch err
        expect_true(strcmp(err.message, ['match_points: option ''TransformModel'' should be ''similarity'', ' ...
                                         '''affine'', ''homography'', ''warp'' or ''auto''.']), '%s', err.message);
    end
end
end
