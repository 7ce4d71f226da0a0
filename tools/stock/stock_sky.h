// The stock skies: a track's five sky box faces and its environment map,
// painted from one function of the direction.
#pragma once

struct stock_sky_look {
    double sun[3];          // unit, towards the sun (as the track's lighting gives it)
    struct shade {
        double r, g, b;     // 0..1
    };
    shade zenith, horizon, sun_colour, cloud, hills_far, hills_near, ground;
    double cloud_cover;     // 0 clear .. 1 overcast
    double hill_height;     // the skyline's usual height, as the y of a unit direction
    int seed;
};

// Face f of the sky box (north, east, south, west, up), a side x side PNG.
constexpr int stock_sky_face_side = 512; // texels a side of the faces round the horizon
constexpr int stock_sky_up_face = 4;
[[nodiscard]] bool stock_write_sky_face(const char* path, const stock_sky_look& look, int face, int side);
// The polar environment map of the same sky for the reflective passes.
[[nodiscard]] bool stock_write_sky_environment(const char* path, const stock_sky_look& look);
