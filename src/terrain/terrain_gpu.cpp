/*
 * Holds the single GPU operations table installed, or nullptr without one.
 */
#include "terrain/terrain_gpu.h"

namespace {

const terrain_gpu_ops* installed = nullptr;

} // namespace

void terrain_gpu_install(const terrain_gpu_ops* ops) { installed = ops; }

const terrain_gpu_ops* terrain_gpu() { return installed; }
