#pragma once

constexpr char kessrun_version[] = "2024-07-24-1671 snapshot";

constexpr double tic_seconds = 1.0 / 128; // one simulation step, 0.0078125 s
constexpr int tics_per_second = 128;
