/*
 * Gives each test two fresh content roots inside its temp folder by pointing XDG_DATA_HOME and
 * KS_HOME at them, and frees the file index before and after each test so no test sees another's
 * listing. The helpers write host files, read a whole content stream back into a string, build
 * archives from a size-and-name header, and make gzip members by running the system gzip.
 */
#include "content/content_roots.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "content/content_file.h"
#include "content/file_index.h"
#include "support/process.h"

void content_roots::SetUp()
{
    home = dir / "xdg/Kessrun/";
    game = dir / "game/";
    // Passing 1 replaces any value the host environment already set, so lookups see only this
    // test's folders.
    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    setenv("KS_HOME", (dir / "game").c_str(), 1);
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(game);
    file_index_free();
}

void content_roots::TearDown() { file_index_free(); }

void put_file(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string content_text(const char* name, bool* failed)
{
    content_file* f = content_open(name, "rb");
    if (!f)
        return "<none>";
    std::string text;
    char block[4096];
    for (int32_t n; (n = content_read(f, block, sizeof block)) > 0;)
        text.append(block, size_t(n));
    if (failed)
        *failed = content_failed(f);
    content_close(f);
    return text;
}

std::string archive_bytes(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string header, data;
    for (const auto& [name, bytes] : members) {
        header += std::to_string(bytes.size()) + " " + name + "\n";
        data += bytes;
    }
    return header + "-\n" + data;
}

std::string gzip_bytes(const std::string& data)
{
    process_result r = run_process({"/bin/gzip", "-n", "-c"}, {}, data);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}
