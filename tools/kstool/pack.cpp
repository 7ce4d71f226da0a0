/*
 * Builds an archive from files and folders named on the command line. collect walks each argument
 * into a list of member names and sizes, in name order within each folder. run checks the names
 * and the total size, then hands the plan to the archive writer. copy_member then streams each
 * file in that same order. The sizes recorded during collection must hold: a file that reads
 * shorter or longer than planned abandons the archive.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/archive.h"
#include "kstool/kstool.h"

namespace {

constexpr int folder_depth_limit = 64;

struct member_file {
    std::string name; // member name: the path relative to the current folder
    int64_t size;
};

// "./a//b/" -> "a/b". Empty when the path is absolute or climbs out of the
// current folder, which no member name may do.
std::string member_name(const char* path)
{
    std::string name;
    // Drops leading slashes and collapses repeated slashes. Tracing "./a//b/" gives "./a/b/",
    // stripping "./" gives "a/b/", and trimming the trailing slash gives "a/b".
    for (const char* p = path; *p; p++)
        if (*p != '/' || (!name.empty() && name.back() != '/'))
            name += *p;
    while (name.compare(0, 2, "./") == 0)
        name.erase(0, 2);
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    // Refuses an absolute path, a bare "." or "..", and a ".." component at the start, middle or
    // end.
    if (path[0] == '/' || name == "." || name == ".." || name.compare(0, 3, "../") == 0 ||
        name.find("/../") != std::string::npos || (name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0))
        return {};
    return name;
}

// Adds a file, or every file below a folder in name order. Returns the exit
// code: 0, or 1 after the message for what cannot be packed.
int collect(const std::string& path, const struct stat& skip, std::vector<member_file>& out, int depth = 0)
{
    // Each level of folder adds one to depth, so a link that loops back up the tree stops here
    // instead of recursing forever.
    if (depth > folder_depth_limit)
        return kstool_fail(kstool_pack, "folders nested too deep at '%s' (a link back up the tree?)", path.c_str());
    struct stat s;
    if (stat(path.c_str(), &s) != 0)
        return kstool_fail(kstool_pack, "can't find '%s'", path.c_str());
    // Matched by device and inode, so the archive being replaced is skipped even when it lies
    // inside a folder being packed.
    if (s.st_dev == skip.st_dev && s.st_ino == skip.st_ino)
        return 0; // the archive being replaced
    if (!S_ISDIR(s.st_mode)) {
        std::string name = member_name(path.c_str());
        if (name.empty())
            return kstool_fail(kstool_pack, "'%s' is not a path below the current folder", path.c_str());
        // 0x7fffffff is the largest int32_t, which is the size type the archive plan stores.
        if (s.st_size > 0x7fffffff)
            return kstool_fail(kstool_pack, "'%s' is larger than 2 GiB", path.c_str());
        out.push_back({name, int64_t(s.st_size)});
        return 0;
    }
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return kstool_fail(kstool_pack, "can't read folder '%s'", path.c_str());
    std::vector<std::string> entries;
    while (const dirent* d = readdir(dir))
        if (strcmp(d->d_name, ".") != 0 && strcmp(d->d_name, "..") != 0)
            entries.emplace_back(d->d_name);
    closedir(dir);
    // Sorting by bytes gives a member order that does not depend on the order readdir returns
    // entries.
    std::sort(entries.begin(), entries.end());
    for (const std::string& e : entries)
        if (int status = collect(path + "/" + e, skip, out, depth + 1))
            return status;
    return 0;
}

bool copy_member(archive_writer& w, const member_file& m)
{
    FILE* f = fopen(m.name.c_str(), "rb");
    if (!f)
        return false;
    // A single static 64 KiB buffer shared by every call; a 150000-byte file is read as 65536,
    // 65536, then 18928 bytes.
    static char block[65536];
    int64_t left = m.size;
    while (left > 0) {
        size_t want = left < int64_t(sizeof block) ? size_t(left) : sizeof block;
        size_t got = fread(block, 1, want, f);
        if (got != want || !archive_write_data(w, block, got)) {
            fclose(f);
            return false;
        }
        left -= int64_t(got);
    }
    bool at_end = getc(f) == EOF; // a file that grew meanwhile would be cut
    fclose(f);
    return at_end;
}

int run(int argc, char** argv)
{
    if (argc < 2)
        return kstool_fail(kstool_pack, "expects ARCHIVE and at least one FILE (kstool pack --help)");
    const char* archive = argv[0];
    struct stat existing = {};
    // existing is zeroed when no archive exists yet.
    if (stat(archive, &existing) != 0)
        existing = {};
    std::vector<member_file> files;
    for (int i = 1; i < argc; i++)
        if (int status = collect(argv[i], existing, files))
            return status;
    std::vector<archive_plan> plans;
    int64_t total = 0;
    for (const member_file& f : files) {
        if (f.name.find('\n') != std::string::npos)
            return kstool_fail(kstool_pack, "can't store a name with a line break: '%s'", f.name.c_str());
        if (f.name.size() + 13 > size_t(archive_line_limit))
            return kstool_fail(kstool_pack, "name too long for an archive: '%s'", f.name.c_str());
        total += f.size;
        // Each plan holds c_str pointers into files, so files must stay unchanged until the writer
        // has finished.
        plans.push_back({f.name.c_str(), int32_t(f.size)});
    }
    // Summed in int64_t, so the total cannot overflow before this 2 GiB check.
    if (total > 0x7fffffff)
        return kstool_fail(kstool_pack, "the members add up to more than 2 GiB");
    archive_writer w;
    if (!archive_write_begin(w, archive, plans))
        return kstool_fail(kstool_pack, "can't write '%s'", archive);
    for (size_t i = 0; i < files.size(); i++) {
        kstool_progress("Packing %zu/%zu %s", i + 1, files.size(), files[i].name.c_str());
        if (!copy_member(w, files[i])) {
            archive_write_abandon(w);
            return kstool_fail(kstool_pack, "can't read '%s' whole (did it change?)", files[i].name.c_str());
        }
    }
    kstool_progress_end();
    // Finishing the archive can still fail, after every member has been written.
    if (!archive_write_end(w))
        return kstool_fail(kstool_pack, "can't write '%s'", archive);
    return 0;
}

} // namespace

const kstool_command kstool_pack = {
    "pack", "kstool pack ARCHIVE FILE...",
    "Writes the \".saf\" archive ARCHIVE holding each FILE, and every file below each\n"
    "folder given. Members are named by their path relative to the current folder,\n"
    "so run it from the data root the names are meant for (\"tracks/x/terrain.png\").\n"
    "A member stored as NAME.gz, NAME.scram or NAME.gz.scram is read by the game as\n"
    "NAME (compress with gzip -n, scramble with kstool scramble). The archive is\n"
    "written whole under a temporary name first; an existing one is replaced only\n"
    "when the new one is complete.\n",
    run};
