// Reading a ".jm" into CPU memory and repairing what the GPU cannot take:
// surplus bone influences, tangents, triangles that name no vertex or have
// no area.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "platform/alloc.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "render/model.h"
#include "render/model_internal.h"

namespace {

// Serves twice in add_tangents: as the smallest magnitude of the texture-coordinate determinant
// still treated as a usable mapping, and as the length given to the tangent of a triangle below
// it.
constexpr float small_tangent = 0x1p-20f;  // tangents of triangles without a usable mapping
constexpr double degenerate_area = 0x1p-80; // squared cross product below which a triangle has no area
constexpr float old_form_shininess = 32;
// grow starts here when a block has no room yet and doubles from it, so a submesh of 5000 vertices
// gets room for 8192.
constexpr int32_t first_room = 4096;        // vertices and triangles made room for before they are read

// Exponent digits stop accumulating once the value reaches this, so the int holding them stays far
// from overflow however many digits follow.
constexpr int exponent_limit = 100000; // well past where a double over- or underflows

// Holds the latest failure, as returned by model_error; each fail overwrites it, and vsnprintf
// cuts a longer message to 511 characters.
char error_text[512] = "";

// Returns false so that callers can report and fail in one statement.
[[gnu::format(printf, 1, 2)]] bool fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(error_text, sizeof error_text, format, args);
    va_end(args);
    log_printf("%s\n", error_text);
    return false;
}

// The file's text through a buffer: a model is mostly numbers, and reading
// them a character at a time through the stream would cost ten times the
// parse. Numbers take the formatted reader's forms: an optional sign, digits
// with an optional point, an optional exponent; no infinities, NaNs or
// hexadecimal forms.
struct jm_text {
    content_file* f;
    uint8_t buffer[65536];
    // at is the next unread byte and end the count of valid bytes; at == end means the buffer must
    // be refilled.
    int32_t at = 0, end = 0;

    int peek()
    {
        if (at == end) {
            end = content_read(f, buffer, int32_t(sizeof buffer));
            at = 0;
            // A read of 0 or less counts as the end of the file; end is reset so that at == end
            // still holds and the next peek tries to read again.
            if (end <= 0) {
                end = 0;
                return -1;
            }
        }
        return buffer[at];
    }
    int take()
    {
        int c = peek();
        // Nothing is consumed at the end of the file, so at never passes end.
        if (c >= 0)
            at++;
        return c;
    }
    void skip_space()
    {
        // Space and the characters tab through carriage return, the same set isspace uses in the C
        // locale.
        for (int c = peek(); c == ' ' || (c >= '\t' && c <= '\r'); c = peek())
            at++;
    }
    // The unsigned subtraction sends anything below '0', and -1 at the end of the file, far above
    // 9.
    bool digit() { return unsigned(peek() - '0') < 10; }
    bool sign()
    {
        int c = peek();
        // A sign is consumed even when no digit follows, so "-x" fails with the '-' already taken.
        if (c == '-' || c == '+')
            return take() == '-';
        return false;
    }
    bool integer(int32_t& out)
    {
        skip_space();
        bool negative = sign();
        if (!digit())
            return false;
        // Past 32 bits the value saturates, as strtol does.
        int64_t v = 0;
        while (digit()) {
            v = v * 10 + (take() - '0');
            // The cap keeps the 64-bit sum from overflowing on any number of digits;
            // "-99999999999" becomes -2^32 and then INT32_MIN.
            if (v > int64_t(1) << 32)
                v = int64_t(1) << 32;
        }
        v = negative ? -v : v;
        out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
        return true;
    }
    bool real(float& out)
    {
        skip_space();
        bool negative = sign();
        uint64_t mantissa = 0;
        int exponent = 0;
        bool digits = false;
        // Below 10^17 one more digit still fits in 64 bits; integer digits past that only raise
        // the exponent and fraction digits past that are dropped.
        constexpr uint64_t kept_digits = 100000000000000000ull; // 10^17: beyond, digits only scale
        for (; digit(); digits = true) {
            int d = take() - '0';
            if (mantissa < kept_digits)
                mantissa = mantissa * 10 + uint64_t(d);
            else
                exponent++;
        }
        // The point is consumed even when no digit follows it, so "5." reads as 5.
        if (peek() == '.') {
            take();
            for (; digit(); digits = true) {
                int d = take() - '0';
                if (mantissa < kept_digits) {
                    mantissa = mantissa * 10 + uint64_t(d);
                    exponent--;
                }
            }
        }
        // A lone sign or point is no number, but it has already been consumed.
        if (!digits)
            return false;
        // An 'e' without exponent digits adds nothing, so "1e" reads as 1. For "12.5e2" the
        // mantissa is 125 with exponent -1, plus 2 gives 125 x 10^1 = 1250.
        if (peek() == 'e' || peek() == 'E') {
            take();
            bool negative_exponent = sign();
            int e = 0;
            while (digit()) {
                int d = take() - '0';
                if (e < exponent_limit)
                    e = e * 10 + d;
            }
            exponent += negative_exponent ? -e : e;
        }
        out = float(scaled(double(mantissa), exponent) * (negative ? -1 : 1));
        return true;
    }
    // mantissa x 10^exponent; powers up to 10^22 are exact doubles, so the
    // common case is one correctly rounded operation.
    static double scaled(double mantissa, int exponent)
    {
        static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (mantissa == 0)
            return 0;
        // 3e-5 is 3 / 10^5, one correctly rounded division; beyond 10^22 either way pow and a
        // multiply are used.
        if (exponent >= 0 && exponent <= 22)
            return mantissa * powers[exponent];
        if (exponent < 0 && exponent >= -22)
            return mantissa / powers[-exponent];
        return mantissa * std::pow(10.0, exponent);
    }
    bool word(char* out, size_t size)
    {
        skip_space();
        size_t n = 0;
        for (int c = peek(); c >= 0 && !(c == ' ' || (c >= '\t' && c <= '\r')); c = peek()) {
            // Characters past size - 1 are consumed but not stored, so an overlong word is cut
            // short and reading resumes after all of it. size must be at least 1.
            if (n + 1 < size)
                out[n++] = char(c);
            take();
        }
        out[n] = 0;
        return n > 0;
    }
    bool reals(float* out, int n)
    {
        // Stops at the first failure; the earlier entries of out have already been written.
        for (int i = 0; i < n; i++)
            if (!real(out[i]))
                return false;
        return true;
    }
};

// room counts items of per_item values each. block and room change only after the reallocation
// succeeds.
template <typename T> bool grow(T*& block, size_t& room, size_t need, size_t per_item)
{
    if (need <= room)
        return true;
    size_t wanted = room ? room : size_t(first_room);
    while (wanted < need)
        wanted *= 2;
    void* grown = realloc_tracked(block, wanted * per_item * sizeof(T));
    if (!grown)
        return false;
    block = static_cast<T*>(grown);
    room = wanted;
    return true;
}

// Room for the vertex and triangle arrays of a submesh as they fill; a count
// in a header reserves nothing beyond first_room until data arrive.
struct submesh_room {
    // How many items the arrays have room for; every vertex array shares one count.
    size_t vertices = 0, triangles = 0;
};

bool room_for_vertex(model_submesh& s, submesh_room& room, int32_t index, bool bones)
{
    size_t need = size_t(index) + 1;
    if (need <= room.vertices)
        return true;
    // grow updates its room argument, so r goes back to the shared count before each array; all
    // arrays then grow to the same size, and room.vertices changes only when every one has
    // succeeded.
    size_t r = room.vertices;
    bool ok = grow(s.positions, r, need, 3);
    r = room.vertices;
    ok = ok && grow(s.normals, r, need, 3);
    r = room.vertices;
    ok = ok && grow(s.tangents, r, need, 3);
    r = room.vertices;
    ok = ok && grow(s.texcoords, r, need, 2);
    if (bones) {
        r = room.vertices;
        ok = ok && grow(s.weights, r, need, 4);
        r = room.vertices;
        ok = ok && grow(s.bones, r, need, 4);
    }
    if (ok)
        room.vertices = r;
    return ok;
}

// The four-slot rule: each weight above 0 replaces the smallest slot (the
// earlier on ties), whatever its own size; the kept ones are made to sum to 1.
// Returns whether a fifth influence pushed one out.
bool keep_influences(const float* weights, int32_t bone_count, float* slot_weight, int32_t* slot_bone)
{
    bool surplus = false;
    for (int k = 0; k < model_influence_slots; k++) {
        slot_weight[k] = 0;
        slot_bone[k] = 0;
    }
    for (int32_t j = 0; j < bone_count; j++) {
        // The negated test skips NaN as well as zero and negative weights.
        if (!(weights[j] > 0))
            continue;
        int smallest = 0;
        for (int k = 1; k < model_influence_slots; k++)
            if (slot_weight[k] < slot_weight[smallest])
                smallest = k;
        if (slot_weight[smallest] > 0)
            surplus = true;
        slot_weight[smallest] = weights[j];
        slot_bone[smallest] = j;
    }
    float sum = 0;
    for (int k = 0; k < model_influence_slots; k++)
        sum += slot_weight[k];
    for (int k = 0; k < model_influence_slots; k++)
        slot_weight[k] = sum > 0 ? slot_weight[k] / sum : 1.0f / model_influence_slots;
    return surplus;
}

bool read_vertex(jm_text& f, model_submesh& s, int32_t i, int32_t bone_count, bool& surplus)
{
    float v[8];
    // Eight values per vertex: position, normal, then texture u and v, with v stored flipped as 1
    // - v. The caller must already have made room for index i.
    if (!f.reals(v, 8))
        return false;
    memcpy(s.positions + 3 * i, v, 3 * sizeof(float));
    memcpy(s.normals + 3 * i, v + 3, 3 * sizeof(float));
    s.texcoords[2 * i] = v[6];
    s.texcoords[2 * i + 1] = 1 - v[7];
    if (bone_count == 0)
        return true;
    float weights[model_bone_limit];
    // bone_count has been checked against model_bone_limit in read_body, so the array holds every
    // weight.
    if (!f.reals(weights, bone_count))
        return false;
    // keep_influences is called before the ||, so it runs for every vertex even after surplus is
    // set.
    surplus = keep_influences(weights, bone_count, s.weights + 4 * i, s.bones + 4 * i) || surplus;
    return true;
}

bool read_submesh(jm_text& f, const char* name, model_submesh& s, int32_t bone_count, int32_t index)
{
    submesh_room room;
    bool surplus = false;
    // The arrays grow by doubling as vertices arrive, so a header that claims many vertices costs
    // memory only for the data actually present. After a failure the arrays stay allocated for the
    // caller to free.
    for (int32_t i = 0; i < s.vertex_count; i++) {
        if (!room_for_vertex(s, room, i, bone_count > 0))
            return fail("Out of memory reading '%.900s'", name);
        if (!read_vertex(f, s, i, bone_count, surplus))
            return fail("Can't read vertex %d of submesh %d in '%.900s'", int(i), int(index), name);
    }
    // The warning is shown at most once per submesh.
    if (surplus)
        message_show("Warning: vertex with more than 4 bone influences in '%.900s'", name);
    for (int32_t i = 0; i < s.triangle_count; i++) {
        if (!grow(s.triangles, room.triangles, size_t(i) + 1, 3))
            return fail("Out of memory reading '%.900s'", name);
        int32_t t[3];
        if (!f.integer(t[0]) || !f.integer(t[1]) || !f.integer(t[2]))
            return fail("Can't read triangle %d of submesh %d in '%.900s'", int(i), int(index), name);
        for (int k = 0; k < 3; k++)
            s.triangles[3 * i + k] = uint32_t(t[k]);
    }
    return true;
}

struct vec3f {
    float x, y, z;
};
vec3f at(const float* a, uint32_t i) { return {a[3 * i], a[3 * i + 1], a[3 * i + 2]}; }
vec3f operator-(vec3f a, vec3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3f operator*(vec3f a, float k) { return {a.x * k, a.y * k, a.z * k}; }
vec3f cross(vec3f a, vec3f b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// In double, so the area test and the squared lengths are not lost to float rounding.
double dot(vec3f a, vec3f b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

// Keeps the triangles for which keep() holds, in order; returns how many went.
template <typename Keep> int32_t keep_triangles(model_submesh& s, Keep keep)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < s.triangle_count; i++) {
        const uint32_t* t = s.triangles + 3 * i;
        if (!keep(t))
            continue;
        // memmove because the destination trails the source and meets it while nothing has been
        // dropped.
        memmove(s.triangles + 3 * kept, t, 3 * sizeof(uint32_t));
        kept++;
    }
    int32_t gone = s.triangle_count - kept;
    s.triangle_count = kept;
    return gone;
}

// The tangent of a triangle as its texture mapping gives it, added to its
// three vertices; a triangle whose mapping has no area points along its
// longer edge with a tiny length, so that mapped neighbours outweigh it.
void add_tangents(model_submesh& s)
{
    memset(s.tangents, 0, size_t(s.vertex_count) * 3 * sizeof(float));
    for (int32_t i = 0; i < s.triangle_count; i++) {
        const uint32_t* t = s.triangles + 3 * i;
        vec3f a = at(s.positions, t[0]), e1 = at(s.positions, t[1]) - a, e2 = at(s.positions, t[2]) - a;
        const float* uv = s.texcoords;
        float du1 = uv[2 * t[1]] - uv[2 * t[0]], dv1 = uv[2 * t[1] + 1] - uv[2 * t[0] + 1];
        float du2 = uv[2 * t[2]] - uv[2 * t[0]], dv2 = uv[2 * t[2] + 1] - uv[2 * t[0] + 1];
        float det = du2 * dv1 - dv2 * du1;
        vec3f tangent;
        if (std::fabs(det) >= small_tangent) {
            // Tracing e1 = (1,0,0) with du1 = 1, dv1 = 0 and e2 = (0,1,0) with du2 = 0, dv2 = 1:
            // det = -1, tangent = e1 and bitangent = e2; their cross product and the face's cross
            // product both point along +z, so the dot is positive and the tangent becomes (-1, 0,
            // 0).
            tangent = (e2 * dv1 - e1 * dv2) * (1 / det);
            vec3f bitangent = (e1 * du2 - e2 * du1) * (1 / det);
            if (dot(cross(e1, e2), cross(tangent, bitangent)) >= 0)
                tangent = tangent * -1;
        } else {
            double l1 = dot(e1, e1), l2 = dot(e2, e2);
            // The longer of the two edges from the first vertex is used, e1 on a tie; when both
            // have zero length the tangent lies along x.
            if (l2 > l1)
                tangent = e2 * float(small_tangent / std::sqrt(l2));
            else if (l1 > 0)
                tangent = e1 * float(small_tangent / std::sqrt(l1));
            else
                tangent = {small_tangent, 0, 0};
        }
        for (int k = 0; k < 3; k++) {
            float* v = s.tangents + 3 * t[k];
            v[0] += tangent.x;
            v[1] += tangent.y;
            v[2] += tangent.z;
        }
    }
    for (int32_t i = 0; i < s.vertex_count; i++) {
        float* v = s.tangents + 3 * i;
        double length = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
        if (length > 0) {
            for (int k = 0; k < 3; k++)
                v[k] = float(v[k] / length);
        } else {
            v[0] = 1;
            v[1] = v[2] = 0;
        }
    }
}

// Triangles that name a vertex outside the submesh go before the tangents
// are summed (they would write outside the arrays); those without area after.
int32_t repair(model_submesh& s)
{
    uint32_t v = uint32_t(s.vertex_count);
    int32_t gone = keep_triangles(s, [v](const uint32_t* t) { return t[0] < v && t[1] < v && t[2] < v; });
    // With no vertices the first pass has already removed every triangle, since no index is below
    // 0.
    if (s.vertex_count == 0)
        return gone; // no arrays to fill
    // Triangles without area still add their tiny tangents before they are removed.
    add_tangents(s);
    gone += keep_triangles(s, [&s](const uint32_t* t) {
        vec3f a = at(s.positions, t[0]);
        vec3f n = cross(at(s.positions, t[1]) - a, at(s.positions, t[2]) - a);
        return dot(n, n) >= degenerate_area;
    });
    return gone;
}

bool read_header(jm_text& f, model_submesh& s, bool& ended)
{
    float m[5];
    int32_t v, t;
    // Failing to read any of the five values or the two counts ends the list of submeshes rather
    // than failing, including a header cut short at the end of the file.
    ended = !f.reals(m, 5) || !f.integer(v) || !f.integer(t);
    if (ended)
        return true;
    s.shininess = m[0];
    // The second value is the reflectivity only when shininess is negative; otherwise reflectivity
    // is 1 and the value is ignored.
    s.reflectivity = m[0] < 0 ? m[1] : 1;
    memcpy(s.rgb, m + 2, sizeof s.rgb);
    s.vertex_count = v;
    s.triangle_count = t;
    // False only for counts outside 0 to the limits; the counts are stored either way.
    return v >= 0 && v <= model_vertex_limit && t >= 0 && t <= model_triangle_limit;
}

bool push_submesh(model& m, const model_submesh& s)
{
    void* grown = realloc_tracked(m.submeshes, size_t(m.submesh_count + 1) * sizeof(model_submesh));
    if (!grown)
        return false;
    m.submeshes = static_cast<model_submesh*>(grown);
    // The struct is copied into the model, which from then on holds the arrays and frees them
    // through model_free.
    m.submeshes[m.submesh_count++] = s;
    return true;
}

void free_arrays(model_submesh& s)
{
    // The pointers are not reset, so s must not be freed twice.
    free_tracked(s.positions);
    free_tracked(s.normals);
    free_tracked(s.tangents);
    free_tracked(s.texcoords);
    free_tracked(s.weights);
    free_tracked(s.bones);
    free_tracked(s.triangles);
}

bool read_body(jm_text& f, const char* name, model& m)
{
    f.skip_space();
    // Without a leading 'J' the file is a vertex count, a triangle count and one white submesh
    // without bones. Otherwise "JM" and a version follow, and version 2 adds a bone count and one
    // word, which is read and not kept.
    if (f.peek() != 'J') {
        model_submesh s = {};
        s.shininess = old_form_shininess;
        s.reflectivity = 1;
        s.rgb[0] = s.rgb[1] = s.rgb[2] = 1;
        if (!f.integer(s.vertex_count) || !f.integer(s.triangle_count))
            return fail("'%.900s' is no model", name);
        if (s.vertex_count < 0 || s.vertex_count > model_vertex_limit || s.triangle_count < 0 ||
            s.triangle_count > model_triangle_limit)
            return fail("Bad vertex or triangle count in '%.900s'", name);
        bool read = read_submesh(f, name, s, 0, 0) && push_submesh(m, s);
        if (!read)
            free_arrays(s);
        return read;
    }
    int32_t version = 0;
    // The 'J' has already been seen by peek.
    f.take();
    if (f.take() != 'M' || !f.integer(version) || (version != 1 && version != 2))
        return fail("Unknown model version in '%.900s'", name);
    m.version = version;
    if (version == 2) {
        char word[1024];
        if (!f.integer(m.bone_count) || !f.word(word, sizeof word))
            return fail("Can't read the bones of '%.900s'", name);
        if (m.bone_count < 0 || m.bone_count > model_bone_limit)
            return fail("%d bones in '%.900s' (at most %d)", int(m.bone_count), name, model_bone_limit);
    }
    for (;;) {
        model_submesh s = {};
        bool ended;
        if (!read_header(f, s, ended))
            return fail("Bad vertex or triangle count in submesh %d of '%.900s'", int(m.submesh_count), name);
        if (ended)
            break;
        bool read = read_submesh(f, name, s, m.bone_count, m.submesh_count) && push_submesh(m, s);
        if (!read) {
            // Only this submesh's arrays are freed here; the pushed ones go with the model in
            // model_read.
            free_arrays(s);
            return false;
        }
    }
    if (m.submesh_count == 0)
        return fail("No submesh in '%.900s'", name);
    return true;
}

void find_bounds(model& m)
{
    // The first vertex seeds both minimum (bounds 0 to 2) and maximum (bounds 3 to 5); with no
    // vertices the bounds keep their reset values.
    bool any = false;
    for (int32_t i = 0; i < m.submesh_count; i++) {
        const model_submesh& s = m.submeshes[i];
        for (int32_t v = 0; v < s.vertex_count; v++) {
            for (int k = 0; k < 3; k++) {
                float x = s.positions[3 * v + k];
                if (!any || x < m.bounds[k])
                    m.bounds[k] = x;
                if (!any || x > m.bounds[3 + k])
                    m.bounds[3 + k] = x;
            }
            any = true;
        }
    }
}

} // namespace

const char* model_error() { return error_text; }

bool model_read(const char* name, model& out)
{
    // Reset first, so that model_free on failure sees only the submeshes read_body pushed.
    out = model{};
    content_file* f = content_open(name, "rb");
    if (!f)
        return fail("Can't open '%.900s'", name);
    // The 64 KiB reader is taken from the heap rather than the stack. Its default member
    // initialisers do not run on this memory, which is why at and end are set by hand.
    auto* text = static_cast<jm_text*>(alloc_or_die(sizeof(jm_text)));
    text->f = f;
    text->at = text->end = 0;
    bool read = read_body(*text, name, out);
    free_tracked(text);
    content_close(f);
    if (!read) {
        model_free(out);
        return false;
    }
    int32_t gone = 0;
    for (int32_t i = 0; i < out.submesh_count; i++) {
        model_submesh& s = out.submeshes[i];
        // Repair runs before find_bounds, so the bounds still include vertices that only removed
        // triangles used.
        gone += repair(s);
        // The model counts as using the environment when any submesh's shininess equals
        // model_environment_material.
        if (s.shininess == model_environment_material)
            out.environment = true;
    }
    if (gone > 0)
        message_show("%d degenerate triangles deleted in %.100s", int(gone), name);
    find_bounds(out);
    out.name = strdup_or_die(name);
    return true;
}

void model_free_arrays(model_submesh& s) { free_arrays(s); }
