/*
 * Implements kstool unpack. It reads a ".saf" header, then checks every member's name and extent
 * against the file's size, and only when all members pass does it copy each one's bytes into DIR
 * under its name. write_member copies through a per-process temporary file and renames it into
 * place, so a failed copy never leaves a partial file under the final name. The first failure
 * stops the work and becomes the exit status.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "content/archive.h"
#include "content/data_roots.h"
#include "kstool/kstool.h"

namespace {

// A member may only land inside the target folder: no absolute names and no
// ".." among its folders.
bool safe_name(const char* name)
{
    if (name[0] == '/')
        return false;
    // Walks the name one slash-separated component at a time, and only a component that is exactly
    // ".." is refused: "x/../y" fails, while "a/..b" and "..." pass. An empty component from "//"
    // has n = 0 and is stepped over.
    for (const char* p = name; *p;) {
        const char* end = strchr(p, '/');
        size_t n = end ? size_t(end - p) : strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.')
            return false;
        // Steps past the component and its slash; on the last component end is null, so p lands on
        // the NUL and the loop stops.
        p += n + (end ? 1 : 0);
    }
    return true;
}

bool write_member(FILE* archive, const archive_member& m, const std::string& path)
{
    // The pid in the name keeps two unpacks into one folder from sharing a temporary, e.g.
    // "d/a.png.tmp1234".
    std::string temporary = path + ".tmp" + std::to_string(getpid());
    // Folders are made only for paths shorter than data_root_path_size, and the result is ignored;
    // a missing folder then shows as fopen failing.
    if (path.size() < data_root_path_size)
        (void)make_folders(path.c_str());
    FILE* out = fopen(temporary.c_str(), "wb");
    if (!out)
        return false;
    bool ok = fseek(archive, m.offset, SEEK_SET) == 0;
    // The copy goes in 64 KiB blocks, so a 150000-byte member is read as 65536, 65536 and then
    // 18928 bytes.
    static char block[65536];
    for (int32_t left = m.size; ok && left > 0;) {
        size_t want = left < int32_t(sizeof block) ? size_t(left) : sizeof block;
        ok = fread(block, 1, want, archive) == want && fwrite(block, 1, want, out) == want;
        left -= int32_t(want);
    }
    // The file is closed whether or not the copy worked, and a failed close also fails the member.
    ok = (fclose(out) == 0) && ok;
    // The rename happens only after a good copy and close; on any failure the temporary is removed
    // and whatever is already at path is left as it was.
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        remove(temporary.c_str());
    return ok;
}

int unpack(FILE* file, const char* archive, const char* folder)
{
    struct stat s;
    archive_header h;
    // fstat supplies the archive's size, which bounds every member's extent below.
    if (fstat(fileno(file), &s) != 0 || !archive_read_header(file, h))
        return kstool_fail(kstool_unpack, "'%s' is not a valid archive (bad header line)", archive);
    // Everything is checked before the first file is written.
    int status = 0;
    for (size_t i = 0; i < h.members.count && status == 0; i++) {
        const char* name = archive_member_name(h, i);
        if (!safe_name(name))
            status = kstool_fail(kstool_unpack, "refusing member '%s': it would land outside '%s'", name, folder);
        else if (int64_t(h.members[i].offset) + h.members[i].size > int64_t(s.st_size))
            status = kstool_fail(kstool_unpack, "member '%s' runs past the end of the archive", name);
    }
    for (size_t i = 0; i < h.members.count && status == 0; i++) {
        const char* name = archive_member_name(h, i);
        kstool_progress("Unpacking %zu/%zu %s", i + 1, h.members.count, name);
        if (!write_member(file, h.members[i], std::string(folder) + "/" + name))
            status = kstool_fail(kstool_unpack, "can't write '%s/%s'", folder, name);
    }
    kstool_progress_end();
    // The header is freed on every path once it has been read.
    archive_header_free(h);
    return status;
}

int run(int argc, char** argv)
{
    if (argc != 2)
        return kstool_fail(kstool_unpack, "expects ARCHIVE and DIR (kstool unpack --help)");
    FILE* file = fopen(argv[0], "rb");
    if (!file)
        return kstool_fail(kstool_unpack, "can't open '%s'", argv[0]);
    int status = unpack(file, argv[0], argv[1]);
    fclose(file);
    return status;
}

} // namespace

const kstool_command kstool_unpack = {
    "unpack", "kstool unpack ARCHIVE DIR",
    "Writes every member of the \".saf\" archive ARCHIVE into DIR under its member\n"
    "name, creating folders on the way; members keep their stored form (NAME.gz\n"
    "stays compressed). Nothing is written when the header is broken, when a\n"
    "member runs past the end of the archive, or when a member name is absolute\n"
    "or climbs out of DIR with \"..\".\n",
    run};
