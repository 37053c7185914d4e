function remove_folder(folder)
%REMOVE_FOLDER Deletes a test's temporary folder and all it holds, without asking.
if exist(folder, 'dir')
    confirm_recursive_rmdir(false, 'local');
    rmdir(folder, 's');
end
end
