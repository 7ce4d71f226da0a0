// A fresh folder under the system's temporary folder, removed with its contents
// when the test ends.
#pragma once

#include <string>

struct temp_folder {
    std::string path; // no trailing '/'
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void write_file_text(const std::string& path, const std::string& text); // creates folders on the way
