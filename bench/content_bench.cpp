// The content layer against the libraries under it, each pair measured in
// the same run: a 4 MiB gzip member through content_read against zlib's own
// inflate of the same bytes in memory; the file index over 20,000 loose files
// and over a 20,000-member archive against a bare walk and a bare read of the
// same data; a 1024x1024 PNG through the content layer against libpng
// reading the same file from memory.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "content/archive.h"
#include "content/content_file.h"
#include "content/file_index.h"
#include "content/image.h"
#include "content/png_file.h"
#include "stock/stock.h"
#include "util/mt19937.h"

namespace {

// 4 << 20 is 4,194,304 bytes, the uncompressed size. Each gzip benchmark reports this many bytes
// per iteration, and gzip_content_read also checks its read total against it.
constexpr size_t gzip_bytes = 4 << 20;
// Files are named with i / 100 as the folder, so the 20,000 files fall into 200 folders, t0 to
// t199, of 100 files each.
constexpr int index_files = 20000;
constexpr int png_side = 1024;

// Reads in 64 KiB blocks until fread returns 0. A path that cannot be opened yields an empty
// string rather than an error.
std::string read_all(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    std::string s;
    char block[65536];
    for (size_t n; f && (n = fread(block, 1, sizeof block, f)) > 0;)
        s.append(block, n);
    if (f)
        fclose(f);
    return s;
}

void write_all(const std::string& path, const void* data, size_t n)
{
    // Creating the parent folders first lets callers write deep paths such as loose/tracks/t3/f300
    // without making each folder beforehand.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(data, 1, n, f);
    fclose(f);
}

// Everything the benchmarks read, made once in a folder of their own.
struct bench_files {
    std::string root;
    std::string gzip_path;     // 4 MiB of text-like bytes as a gzip file
    std::string gzip_member;   // its bytes
    std::string loose_root;    // 20,000 loose files in 200 folders
    std::string archive_root;  // one archive of 20,000 members
    std::string png_path;      // 1024x1024 RGB
    std::string png_file;      // its bytes

    bench_files()
    {
        // mkdtemp overwrites the XXXXXX in pattern with a unique suffix and creates that folder.
        // The destructor removes the whole tree under root.
        char pattern[] = "/tmp/ksbench.XXXXXX";
        root = mkdtemp(pattern);
        mt19937 m;
        // A fixed seed gives the same text and the same pixel noise on every run, so results from
        // different runs measure the same bytes.
        mt19937_seed(m, 7);

        // Words from a small vocabulary, as in track and configuration files.
        const char* words[] = {"gate ", "berm ", "0.125 ", "rut ", "lap\n", "-32.5 ", "whoops ", "1024 "};
        std::string text;
        while (text.size() < gzip_bytes)
            text += words[mt19937_next(m) % 8];
        // Whole words overshoot the target, so the text is cut back to exactly gzip_bytes. The
        // content reader's total must then equal it.
        text.resize(gzip_bytes);
        table<uint8_t> member;
        (void)gzip_compress({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, member);
        gzip_member.assign(reinterpret_cast<const char*>(member.items), member.count);
        table_free(member);
        // The file on disk gets a .gz suffix, but the benchmarks open the name without it and
        // expect the full 4 MiB of decompressed text back.
        gzip_path = root + "/text.txt";
        write_all(gzip_path + ".gz", gzip_member.data(), gzip_member.size());

        loose_root = root + "/loose/";
        for (int i = 0; i < index_files; i++) {
            // For example, i = 12345 gives loose/tracks/t123/f12345.
            std::string name = loose_root + "tracks/t" + std::to_string(i / 100) + "/f" + std::to_string(i);
            write_all(name, "x", 1);
        }
        archive_root = root + "/archived/";
        std::vector<std::string> names;
        std::vector<archive_plan> plans;
        for (int i = 0; i < index_files; i++)
            names.push_back("tracks/t" + std::to_string(i / 100) + "/f" + std::to_string(i));
        // The plans are filled only after names is complete. Each plan holds a c_str pointer into
        // names, and a later push_back could reallocate names and leave those pointers dangling.
        for (const std::string& n : names)
            plans.push_back({n.c_str(), 1});
        std::filesystem::create_directories(archive_root);
        archive_writer w;
        (void)archive_write_begin(w, (archive_root + "all.saf").c_str(), plans);
        // Member data is written in the same order as the plans: one "x" byte for each member of
        // size 1.
        for (int i = 0; i < index_files; i++)
            (void)archive_write_data(w, "x", 1);
        (void)archive_write_end(w);

        std::vector<uint8_t> pixels(size_t(png_side) * png_side * 3);
        for (int y = 0; y < png_side; y++)
            for (int x = 0; x < png_side; x++) {
                // Three bytes per pixel, row-major. For example, x = 1, y = 2 gives (2 * 1024 + 1)
                // * 3 = 6147.
                uint8_t* p = &pixels[(size_t(y) * png_side + size_t(x)) * 3];
                uint32_t noise = mt19937_next(m);
                // Each channel is a slow gradient plus a few bits of noise taken from one random
                // word. The uint8_t cast wraps sums above 255, such as 255 + 7, modulo 256.
                p[0] = uint8_t(x / 4 + (noise & 7));
                p[1] = uint8_t(y / 4 + (noise >> 3 & 7));
                p[2] = uint8_t((x + y) / 8 + (noise >> 6 & 15));
            }
        png_path = root + "/picture.png";
        (void)png_write_rgb(png_path.c_str(), pixels.data(), png_side, png_side);
        // The PNG bytes are kept in memory so that png_libpng_from_memory times decoding without
        // file reading.
        png_file = read_all(png_path);
    }
    ~bench_files()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

bench_files& files()
{
    // The function-local static is built on the first call. The files are therefore made once per
    // process, shared by every benchmark and deleted by the destructor at exit.
    static bench_files f;
    return f;
}

// --- gzip ---

void gzip_zlib_inflate(benchmark::State& state)
{
    const std::string& member = files().gzip_member;
    std::vector<uint8_t> out(gzip_bytes);
    for (auto _ : state) {
        z_stream z = {};
        // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer instead of a zlib
        // wrapper.
        inflateInit2(&z, 16 + MAX_WBITS);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
        z.avail_in = uInt(member.size());
        z.next_out = out.data();
        // The output buffer is exactly the uncompressed size, so a single inflate call with
        // Z_FINISH can produce the whole member.
        z.avail_out = uInt(out.size());
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gzip_bytes));
}
BENCHMARK(gzip_zlib_inflate)->Unit(benchmark::kMillisecond);

void gzip_content_read(benchmark::State& state)
{
    std::vector<char> block(65536);
    for (auto _ : state) {
        content_file* f = content_open(files().gzip_path.c_str(), "rb");
        size_t total = 0;
        for (int32_t n; (n = content_read(f, block.data(), int32_t(block.size()))) > 0;)
            total += size_t(n);
        content_close(f);
        if (total != gzip_bytes)
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gzip_bytes));
}
BENCHMARK(gzip_content_read)->Unit(benchmark::kMillisecond);

// The formatted reader's usual diet: one character at a time.
void gzip_content_getc(benchmark::State& state)
{
    for (auto _ : state) {
        content_file* f = content_open(files().gzip_path.c_str(), "rb");
        size_t total = 0;
        // A negative return ends the loop, and every character before it is counted.
        while (content_getc(f) >= 0)
            total++;
        content_close(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gzip_bytes));
}
BENCHMARK(gzip_content_getc)->Unit(benchmark::kMillisecond);

// --- the file index ---

void walk(const std::string& folder, size_t& count)
{
    DIR* d = opendir(folder.c_str());
    if (!d)
        return;
    while (const dirent* e = readdir(d)) {
        // Skipping names that begin with '.' drops "." and "..", which would otherwise recurse
        // forever. It also drops hidden entries.
        if (e->d_name[0] == '.')
            continue;
        std::string path = folder + "/" + e->d_name;
        struct stat s;
        // stat rather than d_type decides what is a folder. Entries that fail stat are skipped and
        // not counted.
        if (stat(path.c_str(), &s) != 0)
            continue;
        if (S_ISDIR(s.st_mode))
            walk(path, count);
        else
            count++;
    }
    closedir(d);
}

void index_roots(const std::string& root)
{
    // KS_HOME is pointed at the given root, and XDG_DATA_HOME at a folder under the temporary root
    // that is never created.
    setenv("KS_HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (files().root + "/no-home").c_str(), 1);
}

void index_bare_walk(benchmark::State& state)
{
    for (auto _ : state) {
        size_t count = 0;
        walk(files().loose_root, count);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(index_bare_walk)->Unit(benchmark::kMillisecond);

void index_loose_files(benchmark::State& state)
{
    index_roots(files().loose_root);
    for (auto _ : state) {
        (void)file_index_build();
        if (file_index_count() != index_files)
            state.SkipWithError("wrong count");
        file_index_free();
    }
}
BENCHMARK(index_loose_files)->Unit(benchmark::kMillisecond);

void index_bare_archive_read(benchmark::State& state)
{
    std::string path = files().archive_root + "all.saf";
    for (auto _ : state)
        benchmark::DoNotOptimize(read_all(path).size());
}
BENCHMARK(index_bare_archive_read)->Unit(benchmark::kMillisecond);

void index_archive_members(benchmark::State& state)
{
    index_roots(files().archive_root);
    for (auto _ : state) {
        (void)file_index_build();
        // The expected count is one more than the number of archive members.
        if (file_index_count() != index_files + 1)
            state.SkipWithError("wrong count");
        file_index_free();
    }
}
BENCHMARK(index_archive_members)->Unit(benchmark::kMillisecond);

// --- PNG ---

struct memory_source {
    // bytes points to the PNG file's bytes and at is the offset of the next read. libpng pulls its
    // input through memory_read in order.
    const std::string* bytes;
    size_t at;
};

void memory_read(png_structp png, png_bytep out, size_t n)
{
    auto* m = static_cast<memory_source*>(png_get_io_ptr(png));
    // A read past the end calls png_error. This longjmps back to the setjmp in libpng_decode,
    // which then returns false.
    if (m->at + n > m->bytes->size())
        png_error(png, "short");
    memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
}

// libpng alone, from memory, with the transforms the content layer asks for.
[[gnu::noinline]] bool libpng_decode(const std::string& bytes, std::vector<uint8_t>& pixels,
                                     std::vector<png_bytep>& rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    memory_source source = {&bytes, 0};
    // setjmp returns 0 when first called. It returns nonzero only when libpng jumps back on an
    // error, and then both structures are destroyed before returning.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, memory_read);
    png_read_info(png, info);
    png_set_palette_to_rgb(png);
    png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    for (int y = 0; y < png_side; y++)
        rows[size_t(y)] = pixels.data() + size_t(y) * png_side * 3;
    png_read_image(png, rows.data());
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void png_libpng_from_memory(benchmark::State& state)
{
    // The pixel and row buffers are allocated once outside the loop, so only the decode is timed.
    std::vector<uint8_t> pixels(size_t(png_side) * png_side * 3);
    std::vector<png_bytep> rows(png_side);
    for (auto _ : state)
        if (!libpng_decode(files().png_file, pixels, rows))
            state.SkipWithError("libpng failed");
}
BENCHMARK(png_libpng_from_memory)->Unit(benchmark::kMillisecond);

void png_content_layer(benchmark::State& state)
{
    for (auto _ : state) {
        image_pixels image;
        char* info = nullptr;
        if (png_read_image(files().png_path.c_str(), image, &info) != png_result::read)
            state.SkipWithError("read failed");
        image_free(image);
        // info is filled in by the content layer's reader and released here with free_tracked
        // after every read, whether the read succeeded or not.
        free_tracked(info);
    }
}
BENCHMARK(png_content_layer)->Unit(benchmark::kMillisecond);

// What the game's RGBA reader adds on top: the mip chain and RGBA.
void png_image_read_rgba(benchmark::State& state)
{
    for (auto _ : state) {
        image_pixels image;
        if (!image_read_rgba(files().png_path.c_str(), image))
            state.SkipWithError("read failed");
        image_free(image);
    }
}
BENCHMARK(png_image_read_rgba)->Unit(benchmark::kMillisecond);

} // namespace
