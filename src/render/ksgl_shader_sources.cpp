/*
 * Holds the GLSL ES 3.00 source text for six shader programs, each assembled at compile time from
 * shared preprocessor string pieces joined by literal concatenation. Every shader starts with the
 * common head. Every fragment shader also takes the medium-precision head, which declares the fog
 * uniforms, the output colour and a fog() helper. The model vertex shader serves two programs, and
 * the tangent-space helper is shared by those two programs' fragment shaders. A closing table
 * pairs each program name with its vertex and fragment text, so a vertex shader's outputs must
 * match its fragment shader's inputs by name and type.
 */
#include "render/ksgl_shader_sources.h"

// GLSL requires the version line to be the first line of a shader, so this head must stay at the
// very front of every string. The second line is only a GLSL comment, so only "#version 300 es"
// takes effect. MAX_BONE sizes the three bone uniform arrays in the model vertex shader. The bone
// numbers read from vattr_bones index those arrays directly, so they must stay below 32.
#define KS_GLSL_HEAD "#version 300 es\n//#version 150\n#define MAX_BONE 32\n"

// Fragment shaders work in medium precision. Fog: the eye depth z gives the
// factor e^(-density z), written as a power of two.
#define KS_GLSL_FRAGMENT_HEAD                                                                                  \
    KS_GLSL_HEAD "precision mediump float;\n"                                                                  \
                 "uniform vec3 u_fog_color;\n"                                                                 \
                 "uniform float u_fog_density;\n"                                                              \
                 "out vec4 f_fragcolor;\n"                                                                     \
                 "vec4 fog(vec4 c) {\n"                                                                        \
                 "    float z = gl_FragCoord.z / gl_FragCoord.w;\n"                                            \
                 "    float f = clamp(exp2(-1.4426950408889634 * u_fog_density * z), 0.0, 1.0);\n"             \
                 "    return vec4(mix(u_fog_color, c.rgb, f), c.a);\n"                                         \
                 "}\n"

// Models, rigid or skinned by up to four bones a vertex.
#define KS_GLSL_MODEL_VERTEX                                                                                   \
    KS_GLSL_HEAD "in vec4 vattr_position;\n"                                                                   \
                 "in vec3 vattr_normal;\n"                                                                     \
                 "in vec3 vattr_tangent;\n"                                                                    \
                 "in vec2 vattr_texcoord;\n"                                                                   \
                 "in vec4 vattr_weights;\n"                                                                    \
                 "in vec4 vattr_bones;\n"                                                                      \
                 "uniform mat4 u_modelview;\n"                                                                 \
                 "uniform mat4 u_projection;\n"                                                                \
                 "uniform int u_nbones;\n"                                                                     \
                 "uniform vec3 u_bone_c[MAX_BONE];\n"                                                          \
                 "uniform vec3 u_bone_t[MAX_BONE];\n"                                                          \
                 "uniform mat3 u_bone_r[MAX_BONE];\n"                                                          \
                 "out vec3 v_normal;\n"                                                                        \
                 "out vec3 v_tangent;\n"                                                                       \
                 "out vec3 v_viewer;\n"                                                                        \
                 "out vec2 v_texcoord;\n"                                                                      \
                 "void main() {\n"                                                                             \
                 "    mat3 mv = mat3(u_modelview);\n"                                                          \
                 "    vec4 eye;\n"                                                                             \
                 "    if (u_nbones == 0) {\n"                                                                  \
                 "        v_normal = normalize(mv * vattr_normal);\n"                                          \
                 "        v_tangent = normalize(mv * vattr_tangent);\n"                                        \
                 "        eye = u_modelview * vattr_position;\n"                                               \
                 "        v_viewer = eye.xyz / eye.w;\n"                                                       \
                 "    } else {\n"                                                                              \
                 "        vec3 p = vec3(0.0);\n"                                                               \
                 "        vec3 n = vec3(0.0);\n"                                                               \
                 "        vec3 t = vec3(0.0);\n"                                                               \
                 "        for (int i = 0; i < 4; i++) {\n"                                                     \
                 "            float w = vattr_weights[i];\n"                                                   \
                 "            int b = int(vattr_bones[i]);\n"                                                  \
                 "            p += (u_bone_r[b] * (vattr_position.xyz - u_bone_c[b]) + u_bone_t[b]) * w;\n"   \
                 "            n += (u_bone_r[b] * vattr_normal) * w;\n"                                        \
                 "            t += (u_bone_r[b] * vattr_tangent) * w;\n"                                       \
                 "        }\n"                                                                                 \
                 "        v_normal = normalize(mv * n);\n"                                                     \
                 "        v_tangent = normalize(mv * t);\n"                                                    \
                 "        eye = u_modelview * vec4(p, 1.0);\n"                                                 \
                 "        v_viewer = eye.xyz;\n"                                                               \
                 "    }\n"                                                                                     \
                 "    v_texcoord = vattr_texcoord;\n"                                                          \
                 "    gl_Position = u_projection * eye;\n"                                                     \
                 "}\n"

// The normal map's texel turned from tangent space into eye space.
#define KS_GLSL_TBN                                                                                            \
    "in vec3 v_normal;\n"                                                                                      \
    "in vec3 v_tangent;\n"                                                                                     \
    "in vec3 v_viewer;\n"                                                                                      \
    "in vec2 v_texcoord;\n"                                                                                    \
    "uniform sampler2D u_nmap;\n"                                                                              \
    "vec3 tbn_normal() {\n"                                                                                    \
    "    vec3 n = normalize(v_normal);\n"                                                                      \
    "    vec3 t = normalize(v_tangent - n * dot(n, v_tangent));\n"                                             \
    "    vec3 b = cross(n, t);\n"                                                                              \
    "    vec3 texel = texture(u_nmap, v_texcoord).rgb * 2.0 - 1.0;\n"                                          \
    "    return normalize(mat3(t, b, n) * texel);\n"                                                           \
    "}\n"

namespace {

// Passes the vertex colour through unchanged. It multiplies the full four-component texture
// coordinate by the u_texture0 matrix and keeps only s and t, with no divide by q. With an
// identity u_texture0, the vertex's own s and t reach the fragment shader unchanged. The position
// goes through model-view first, then projection.
const char unlit_vertex[] = KS_GLSL_HEAD "in vec4 vattr_position;\n"
                                         "in vec4 vattr_color;\n"
                                         "in vec4 vattr_texcoord;\n"
                                         "uniform mat4 u_modelview;\n"
                                         "uniform mat4 u_projection;\n"
                                         "uniform mat4 u_texture0;\n"
                                         "out vec4 v_color;\n"
                                         "out vec2 v_texcoord;\n"
                                         "void main() {\n"
                                         "    v_color = vattr_color;\n"
                                         "    v_texcoord = (u_texture0 * vattr_texcoord).st;\n"
                                         "    gl_Position = u_projection * (u_modelview * vattr_position);\n"
                                         "}\n";

// The vertex colour modulates the texture sample, and the product is then fogged. Fog keeps alpha
// and blends only rgb, weighting the fragment's own colour by f. For example, with u_fog_density
// 0.01 at eye depth 100, f is e^-1, about 0.37. The result is then 37% fragment colour and 63% fog
// colour. A density of 0 gives f = 1, so there is no fog. The clamp keeps f inside 0 to 1 whatever
// the density's sign.
const char unlit_fragment[] = KS_GLSL_FRAGMENT_HEAD "in vec4 v_color;\n"
                                                    "in vec2 v_texcoord;\n"
                                                    "uniform sampler2D u_tex;\n"
                                                    "void main() {\n"
                                                    "    f_fragcolor = fog(v_color * texture(u_tex, v_texcoord));\n"
                                                    "}\n";

// A polar environment image: the reflected direction's angle from straight up
// is the distance from the image's centre.
const char norm_env_fragment[] = KS_GLSL_FRAGMENT_HEAD KS_GLSL_TBN
    "uniform sampler2D u_tex;\n"
    "uniform mat3 u_envmat;\n"
    "uniform vec3 u_specular_color;\n"
    "void main() {\n"
    "    vec3 n = tbn_normal();\n"
    "    vec3 v = normalize(u_envmat * reflect(v_viewer, n));\n"
    "    vec2 lookup = normalize(v.xz) * acos(v.y) * 0.15915494309189535 + 0.5;\n"
    "    f_fragcolor = texture(u_tex, lookup) * vec4(u_specular_color, 1.0);\n"
    "}\n";

// The specular map's alpha is the exponent; a full alpha takes u_shininess.
const char norm_spec_lit_fragment[] = KS_GLSL_FRAGMENT_HEAD KS_GLSL_TBN
    "uniform sampler2D u_tex;\n"
    "uniform sampler2D u_smap;\n"
    "uniform vec4 u_ambient;\n"
    "uniform vec3 u_diffuse;\n"
    "uniform float u_shininess;\n"
    "uniform vec3 u_specular_color;\n"
    "uniform vec3 u_light_position;\n"
    "void main() {\n"
    "    vec3 n = tbn_normal();\n"
    "    vec4 c = u_ambient;\n"
    "    float ndl = dot(n, u_light_position);\n"
    "    float rdl = max(dot(reflect(normalize(v_viewer), n), u_light_position), 0.0);\n"
    "    if (ndl < 0.0) {\n"
    "        ndl = 0.0;\n"
    "        rdl = 0.0;\n"
    "    }\n"
    "    c.rgb += u_diffuse * ndl;\n"
    "    c *= texture(u_tex, v_texcoord);\n"
    "    if (c.a < 0.75)\n"
    "        discard;\n"
    "    vec4 s = texture(u_smap, v_texcoord);\n"
    "    s.rgb *= u_specular_color;\n"
    "    float e = s.a * 128.0 + 0.125;\n"
    "    if (e >= 127.875)\n"
    "        e = u_shininess;\n"
    "    c.rgb += s.rgb * pow(rdl, e);\n"
    "    f_fragcolor = fog(c);\n"
    "}\n";

// v_interp_tc projects the position through the u_texture1 matrix and divides by w, giving the
// coordinate at which the fragment shader reads the shadow image. The matching fragment shader
// finds the screen's rotation from the screen derivatives of s. It turns the normal's x and z by
// that rotation and packs x and z from -1..1 into 0..1 in red and blue, with the inverted shadow
// sample in green. A normal whose horizontal length exceeds 126/128 (about 0.984) is laid flat and
// rescaled to that length. The packed channels therefore stay within about 0.008 to 0.992.
const char terrain_normals_vertex[] = KS_GLSL_HEAD "in vec4 vattr_position;\n"
                                                   "in vec4 vattr_texcoord;\n"
                                                   "uniform mat4 u_modelview;\n"
                                                   "uniform mat4 u_projection;\n"
                                                   "uniform mat4 u_texture1;\n"
                                                   "out vec2 v_texcoord;\n"
                                                   "out vec2 v_interp_tc;\n"
                                                   "void main() {\n"
                                                   "    vec4 p = u_texture1 * vattr_position;\n"
                                                   "    v_interp_tc = p.xy / p.w;\n"
                                                   "    v_texcoord = vattr_texcoord.st;\n"
                                                   "    gl_Position = u_projection * (u_modelview * vattr_position);\n"
                                                   "}\n";

// The ground's normal image turned with the screen, and the shadow image in
// the green channel. Normals are kept a little inside the unit circle.
const char terrain_normals_fragment[] = KS_GLSL_FRAGMENT_HEAD
    "in vec2 v_texcoord;\n"
    "in vec2 v_interp_tc;\n"
    "uniform sampler2D u_tex;\n"
    "uniform sampler2D u_shadows;\n"
    "void main() {\n"
    "    vec2 c0 = normalize(vec2(dFdx(v_texcoord.s), -dFdy(v_texcoord.s)));\n"
    "    mat2 m = mat2(c0, vec2(-c0.y, c0.x));\n"
    "    vec4 c = texture(u_tex, v_texcoord);\n"
    "    vec3 n = c.xzy * 2.0 - 1.0;\n"
    "    n.x = -n.x;\n"
    "    n.xz = n.xz * m;\n"
    "    float shadow = 1.0 - texture(u_shadows, v_interp_tc).r;\n"
    "    n = normalize(n);\n"
    "    const float edge = 126.0 / 128.0;\n"
    "    if (n.x * n.x + n.z * n.z > edge * edge) {\n"
    "        n.y = 0.0;\n"
    "        n = normalize(n) * edge;\n"
    "    }\n"
    "    vec3 o = (n + 1.0) * 0.5;\n"
    "    f_fragcolor = vec4(o.x, shadow, o.z, c.a);\n"
    "}\n";

// Grid points snap to the nearest height sample, which keeps neighbouring
// patches free of cracks. The model-view's rotation goes to the fragment
// shader as interpolated columns: medium-precision fragment shaders cannot
// take it as a uniform.
const char terrain_vertex[] = KS_GLSL_HEAD "in vec4 vattr_position;\n"
                                           "uniform mat4 u_modelview;\n"
                                           "uniform mat4 u_projection;\n"
                                           "uniform float u_meshscale;\n"
                                           "uniform vec2 u_meshoffset;\n"
                                           "uniform float u_texscale;\n"
                                           "uniform vec2 u_texoffset;\n"
                                           "uniform highp float u_spacing;\n"
                                           "uniform float u_spacing_inv;\n"
                                           "uniform highp float u_heights_dim_inv;\n"
                                           "uniform sampler2D u_heights;\n"
                                           "out vec2 v_texcoord;\n"
                                           "out vec2 v_grid;\n"
                                           "out vec3 v_viewer;\n"
                                           "out vec3 v_mv0;\n"
                                           "out vec3 v_mv1;\n"
                                           "out vec3 v_mv2;\n"
                                           "void main() {\n"
                                           "    vec4 v = vattr_position * u_meshscale + vec4(u_meshoffset, 0.0, 0.0);\n"
                                           "    v.w = 1.0;\n"
                                           "    v_texcoord = (v.xy + u_texoffset) * u_texscale;\n"
                                           "    vec2 h = floor(v.xy * u_spacing_inv + 0.5);\n"
                                           "    float height = textureLod(u_heights, (h + 0.5) * u_heights_dim_inv, 0.0).r;\n"
                                           "    vec4 eye = u_modelview * vec4(h.x * u_spacing, height, h.y * u_spacing, 1.0);\n"
                                           "    v_grid = h;\n"
                                           "    v_viewer = eye.xyz;\n"
                                           "    v_mv0 = u_modelview[0].xyz;\n"
                                           "    v_mv1 = u_modelview[1].xyz;\n"
                                           "    v_mv2 = u_modelview[2].xyz;\n"
                                           "    gl_Position = u_projection * eye;\n"
                                           "}\n";

// Uniforms that both stages read carry the same (high) precision in both.
// The normal map holds the detail normal's x and z in red and blue and a light
// factor in green; the ground's own normal comes from the height samples.
const char terrain_fragment[] = KS_GLSL_FRAGMENT_HEAD
    "in vec2 v_texcoord;\n"
    "in vec2 v_grid;\n"
    "in vec3 v_viewer;\n"
    "in vec3 v_mv0;\n"
    "in vec3 v_mv1;\n"
    "in vec3 v_mv2;\n"
    "uniform sampler2D u_tex;\n"
    "uniform sampler2D u_nmap;\n"
    "uniform sampler2D u_smap;\n"
    "uniform sampler2D u_heights;\n"
    "uniform vec4 u_ambient;\n"
    "uniform vec3 u_diffuse;\n"
    "uniform vec3 u_specular_color;\n"
    "uniform vec3 u_light_position;\n"
    "uniform highp float u_spacing;\n"
    "uniform highp float u_heights_dim_inv;\n"
    "float height_at(vec2 g) {\n"
    "    return texture(u_heights, (g + 0.5) * u_heights_dim_inv).r;\n"
    "}\n"
    "void main() {\n"
    "    vec4 texel = texture(u_nmap, v_texcoord);\n"
    "    float len = texel.g;\n"
    "    vec3 n = texel.rgb * 2.0 - 1.0;\n"
    "    n.y = sqrt(max(1.0 - n.z * n.z - n.x * n.x, 0.0));\n"
    "    float north = height_at(v_grid + vec2(0.0, -0.5));\n"
    "    float south = height_at(v_grid + vec2(0.0, 0.5));\n"
    "    float east = height_at(v_grid + vec2(0.5, 0.0));\n"
    "    float west = height_at(v_grid + vec2(-0.5, 0.0));\n"
    "    vec3 N = normalize(cross(vec3(0.0, south - north, u_spacing), vec3(u_spacing, east - west, 0.0)));\n"
    "    vec3 X = normalize(vec3(1.0, 0.0, 0.0) - N * N.x);\n"
    "    vec3 Z = cross(X, N);\n"
    "    vec3 ne = normalize(mat3(v_mv0, v_mv1, v_mv2) * (X * n.x + N * n.y + Z * n.z));\n"
    "    float ndl = dot(ne, u_light_position);\n"
    "    float rdl = max(dot(reflect(normalize(v_viewer), ne), u_light_position), 0.0);\n"
    "    if (ndl < 0.0) {\n"
    "        ndl = 0.0;\n"
    "        rdl = 0.0;\n"
    "    }\n"
    "    vec4 c = (u_ambient + vec4(u_diffuse * ndl * len, 0.0)) * texture(u_tex, v_texcoord);\n"
    "    vec4 s = texture(u_smap, v_texcoord);\n"
    "    c.rgb += s.r * u_specular_color * pow(rdl, s.g * 128.0 + 0.125) * len;\n"
    "    f_fragcolor = fog(c);\n"
    "}\n";

// One tile covers two grid spacings. For example, with u_spacing_inv 0.25, x = 20 gives v_tile.x =
// 2.5: tile column 2, halfway across. In the fragment shader the red sample, times 255 and
// rounded, is the tile number t. With u_atlas_dim_inv 1/8 and t = 19 (binary 010011), fract(19/8)
// = 0.375 picks atlas column 3, and floor(19/8)/8 = 0.25 picks row 2. The in-tile fraction maps
// from 0..1 to 0.0625..0.9375, which leaves out a sixteenth at each edge.
const char tilemap_vertex[] = KS_GLSL_HEAD "in vec4 vattr_position;\n"
                                           "uniform mat4 u_modelview;\n"
                                           "uniform mat4 u_projection;\n"
                                           "uniform float u_spacing_inv;\n"
                                           "out vec2 v_tile;\n"
                                           "void main() {\n"
                                           "    v_tile = vattr_position.xz * u_spacing_inv * 0.5;\n"
                                           "    gl_Position = u_projection * (u_modelview * vattr_position);\n"
                                           "}\n";

// Tile numbers are 00yyyxxx: column and row in the atlas. A sixteenth of a
// tile's border is left out, so that neighbouring atlas tiles do not bleed in.
const char tilemap_fragment[] = KS_GLSL_FRAGMENT_HEAD
    "in vec2 v_tile;\n"
    "uniform sampler2D u_tex;\n"
    "uniform sampler2D u_tilemap;\n"
    "uniform float u_tilemap_dim_inv;\n"
    "uniform float u_atlas_dim_inv;\n"
    "void main() {\n"
    "    vec2 i = floor(v_tile);\n"
    "    vec2 f = v_tile - i;\n"
    "    float t = floor(255.0 * texture(u_tilemap, (i + 0.5) * u_tilemap_dim_inv).r + 0.5);\n"
    "    vec2 atlas = vec2(fract(t * u_atlas_dim_inv), floor(t * u_atlas_dim_inv) * u_atlas_dim_inv);\n"
    "    atlas += (f * 0.875 + 0.0625) * u_atlas_dim_inv;\n"
    "    f_fragcolor = texture(u_tex, atlas);\n"
    "}\n";

// Shared by norm_env and norm_spec_lit. When u_nbones is 0, the vertex is rigid: normal and
// tangent take only the model-view's upper 3x3, and v_viewer is divided by w. Otherwise each of
// the four weights moves the position relative to its bone's centre u_bone_c, rotates it by
// u_bone_r, adds u_bone_t, and sums the results. For example, weights (1,0,0,0) with bone 3 give p
// = R3(pos - c3) + t3. Normals and tangents are only rotated. Weights that do not sum to one also
// scale the position.
const char model_vertex[] = KS_GLSL_MODEL_VERTEX;

} // namespace

// Lists six programs as name, vertex source and fragment source. The terrain program snaps each
// vertex to the nearest height sample. For example, with u_spacing 2, x = 5.3 gives h.x =
// floor(2.65 + 0.5) = 3, which places the vertex at x = 6 and reads the height at texel centre
// (3.5) * u_heights_dim_inv. Its fragment shader builds the ground normal from heights half a
// sample north, south, east and west. It rebuilds the detail normal's y from x and z, and scales
// both diffuse and specular by the normal map's green channel.
const ksgl_shader_source ksgl_shader_sources[6] = {
    {"unlit", unlit_vertex, unlit_fragment},
    {"norm_env", model_vertex, norm_env_fragment},
    {"norm_spec_lit", model_vertex, norm_spec_lit_fragment},
    {"terrain_normals", terrain_normals_vertex, terrain_normals_fragment},
    {"terrain", terrain_vertex, terrain_fragment},
    {"tilemap", tilemap_vertex, tilemap_fragment},
};
