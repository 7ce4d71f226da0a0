// The editor's ray-tracer scene, "track.pov" in the home folder's copy of the
// track: each statue model's mesh once, the statues placed, the billboards
// and the ground as a height field over "terrain.png".
#include <cctype>
#include <cstdio>
#include <cstring>

#include "content/content_file.h"
#include "render/editor_pov.h"
#include "platform/alloc.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "render/model.h"
#include "terrain/terrain_load.h"

namespace {

// pov_name writes at most size - 1 characters and always adds the terminator.
constexpr int pov_name_size = 300;

// One model as the scene needs it, read once no matter how many statues share it. editor_write_pov
// frees mesh, and only when read is true.
struct pov_model {
    const char* name; // the statue's model name
    model mesh;
    bool read;
};

// Each model that was read becomes a '#declare' under its pov_name, so statues can refer to it by
// name. Once a write fails, ok stays false and the && skips every later write.
bool write_declares(content_file* f, table<pov_model>& models)
{
    bool ok = true;
    for (pov_model& m : models) {
        if (!m.read)
            continue;
        char name[pov_name_size];
        pov_name(m.name, name, sizeof name);
        ok = ok && content_printf(f, "#declare %s = ", name) > 0 && model_export_pov(&m.mesh, f);
    }
    return ok;
}

// An exact-name linear search; editor_write_pov also uses it to read each distinct model only
// once.
const pov_model* find_model(const table<pov_model>& models, const char* name)
{
    for (const pov_model& m : models)
        if (strcmp(m.name, name) == 0)
            return &m;
    return nullptr;
}

bool write_statues(content_file* f, const track& t, const table<pov_model>& models)
{
    // With no statues, no 'statues' union is declared at all, while billboards always get one.
    if (t.statues.items.count == 0)
        return true;
    bool ok = content_puts(f, "#declare statues = union {\n");
    // Index i pairs a statue with its names. The loop stops at the shorter of the two lists or at
    // the first failed write.
    for (size_t i = 0; ok && i < t.statues.items.count && i < t.statue_files.count; i++) {
        const statue_names& n = t.statue_files[i];
        // A statue with no model name, or whose model failed to read, is left out of the union.
        const pov_model* m = n.model[0] ? find_model(models, n.model) : nullptr;
        if (!m || !m->read)
            continue;
        const statue& s = t.statues.items[i];
        char name[pov_name_size];
        pov_name(n.model, name, sizeof name);
        ok = content_printf(f, "\tobject {\n\t\t%s\n", name) > 0;
        if (n.texture[0]) {
            // A leading '@' is dropped, as in pov_name. The image type follows the extension:
            // "a.ppm" gives ppm, anything else gives png.
            const char* texture = n.texture[0] == '@' ? n.texture + 1 : n.texture;
            size_t length = strlen(texture);
            bool ppm = length >= 4 && strcmp(texture + length - 4, ".ppm") == 0;
            ok = ok && content_printf(f,
                                      "\t\ttexture { uv_mapping pigment { image_map { %s \"%s\"} } scale <1,-1,1> }\n",
                                      ppm ? "ppm" : "png", texture) > 0;
        }
        const double* o = s.orientation;
        // Rows of the body-to-world rotation are the world axes; the file wants the images of the body axes.
        ok = ok && content_printf(f, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", o[0], o[4], o[8], o[1], o[5],
                                  o[9], o[2], o[6], o[10]) > 0;
        ok = ok && content_printf(f, "\t\ttranslate <%f,%f,%f>\n\t}\n", s.position[0], s.position[1],
                                  s.position[2]) > 0;
    }
    // The closing brace is written only when every object before it went out.
    return ok && content_puts(f, "}\n");
}

// Each textured billboard becomes a call to the macro named by pov_name of its texture, moved to
// its position. After a failed write the loop runs on but writes nothing.
bool write_billboards(content_file* f, const track& t)
{
    bool ok = content_puts(f, "#declare billboards = union {\n");
    for (const billboard& b : t.billboards) {
        if (!ok || !b.texture[0])
            continue;
        char name[pov_name_size];
        pov_name(b.texture, name, sizeof name);
        ok = content_printf(f, "object {\n\t%s()\n\ttranslate <%f,%f,%f>\n}\n", name, double(b.position[0]),
                            double(b.position[1]), double(b.position[2])) > 0;
    }
    return ok && content_puts(f, "}\n");
}

// A height field spans the unit square with heights 0..1. Flipping z and shifting it by 1 keeps it
// in 0..1 with its direction reversed. The scale and shift then cover 0..extent with heights
// min..max: min -5 and max 15 give scale 20 and shift -5.
bool write_ground(content_file* f, const terrain& g)
{
    return content_printf(f,
                          "#declare ground = height_field {\n\tpng \"terrain.png\"\n\tscale <1, 1, -1>\n"
                          "\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n\ttranslate <0,%f,0>\n}\n",
                          double(g.extent), double(g.max_height - g.min_height), double(g.extent),
                          double(g.min_height)) > 0;
}

} // namespace

// Example: "@3d-tree.obj" loses the '@' and ".obj" and becomes "_3d_tree".
void pov_name(const char* content, char* out, size_t size)
{
    const char* from = content[0] == '@' ? content + 1 : content;
    const char* slash = strrchr(from, '/');
    if (slash)
        from = slash;
    const char* dot = strrchr(from, '.');
    size_t length = dot ? size_t(dot - from) : strlen(from);
    size_t k = 0;
    // The '_' prefix goes in only when there is room for it and the terminator.
    if (length > 0 && isdigit(static_cast<unsigned char>(from[0])) && k + 1 < size)
        out[k++] = '_';
    for (size_t i = 0; i < length && k + 1 < size; i++)
        out[k++] = isalnum(static_cast<unsigned char>(from[i])) ? from[i] : '_';
    out[k] = 0;
}

// Writes track.pov.tmp and renames it to track.pov only after every part was written and flushed.
// Any failure removes the temporary, and track.pov is never opened directly.
bool editor_write_pov(editor& e)
{
    const track& t = *e.tr;
    char name[1100], temporary[1100];
    // If either path cannot be built, nothing is read or written.
    if (!track_file_name(name, sizeof name, t.folder, "track.pov") ||
        !track_file_name(temporary, sizeof temporary, t.folder, "track.pov.tmp")) {
        message_show("Can't open 'track.pov'\n");
        return false;
    }
    table<pov_model> models;
    for (const statue_names& n : t.statue_files) {
        // Deduplicates by name, so a model shared by many statues is read once.
        if (!n.model[0] || find_model(models, n.model))
            continue;
        pov_model m = {n.model, {}, false};
        m.read = model_read(n.model, m.mesh);
        // A model that fails to read is still pushed with read false, so it is not tried again for
        // later statues.
        if (!m.read)
            log_printf("Can't read the model '%s' for the scene: %s\n", n.model, model_error());
        // If the table cannot grow, the mesh just read is freed and loading stops; statues whose
        // models were not pushed are left out of the scene.
        if (!table_push(models, m)) {
            if (m.read)
                model_free(m.mesh);
            break;
        }
    }
    content_file* f = content_open(temporary, "wb");
    // The chain stops at the first failing step, and the file is closed either way.
    bool ok = f && write_declares(f, models) && write_statues(f, t, models) && write_billboards(f, t) &&
              write_ground(f, t.ground) && content_flush(f);
    if (f)
        content_close(f);
    // Runs on every path after writing, freeing only the meshes that were read.
    for (pov_model& m : models)
        if (m.read)
            model_free(m.mesh);
    table_free(models);
    if (ok && content_rename(temporary, name))
        return true;
    content_remove(temporary);
    message_show("Can't open 'track.pov'\n");
    return false;
}
