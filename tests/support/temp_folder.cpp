/*
 * Makes a unique folder through `mkdtemp` and removes it with everything inside when the object
 * dies. If `mkdtemp` fails, `path` stays empty and nothing is removed. `write_file_text` creates
 * parent folders before writing.
 */
#include "support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

temp_folder::temp_folder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kstest.XXXXXX").string();
    if (mkdtemp(pattern.data()))
        path = pattern;
}

temp_folder::~temp_folder()
{
    // Errors from removal are ignored, so the destructor never throws.
    std::error_code ignored;
    if (!path.empty())
        std::filesystem::remove_all(path, ignored);
}

void write_file_text(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
