// The stutter report: checkpoints along the frame and the tic loop compare
// the time since the previous checkpoint with a threshold (set by the
// console's `reportstutter`) and name the stage that took longer.
#pragma once

// Seconds; 0 (the start) reports nothing.
void stutter_set_threshold(double seconds);
double stutter_threshold();
// "Stutter in %s - %f seconds" when the stage that ends here took longer
// than the threshold.
void stutter_checkpoint(const char* name);
