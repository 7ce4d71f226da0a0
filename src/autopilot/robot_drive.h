// A robot rider at work: it strings lanes of the track's store into its own
// line, holds the bike at the gate, launches when the gate drops, and rides
// the line with the controls a player has: a speed target from the line's
// samples, a lean target from the circle that brings the bike onto the line
// (steered through the arcade rider aid), room kept to the rider ahead, and
// a slow recovery after a crash or when it stops getting anywhere.
#pragma once

#include "autopilot/pilots.h"
#include "bike/bike.h"

// The robot's controls for this tic (before the bike update).
void robot_drive(pilots& p, bike& b, robot_state& r);

// The lane a robot appends for a line position (mapped to its store slot):
// the best-valued lane with samples; -1 when the robot has finished or the
// slot holds none.
int lane_pick(pilots& p, const bike& b, robot_state& r, int position);
// Appends a lane to the robot's line, joining it to what is there by a cubic
// curve. False when memory runs out (the line is left as it was).
bool robot_append_lane(pilots& p, const bike& b, robot_state& r, const lane& l);

// Where the robot is along its line: the whole part is the first point ahead
// of the bike, the fraction how far it is between the two points around it.
double line_progress(const bike& b, const robot_state& r);

// Throttle, brakes and clutch towards a speed (ft/s); in the air the throttle
// and rear brake level the bike for the landing.
void robot_speed_control(bike& b, double speed, double target);
// The controls of a robot held at the gate, with this throttle: foot down,
// clutch in, both brakes on, steering straight, second gear held.
void robot_hold(bike& b, float throttle);

// The radius of the circle through the bike, tangent to its travel, through
// the aim point over-corrected past the bike's present turning circle: the
// `steering circle`. Lateral and longitudinal offsets of the aim point in
// the travel frame (ahead negative), present turn centre at lateral m.
// Positive turns right.
double steering_circle(double lateral, double longitudinal, double m);
// The lateral coordinate of the present turn centre at speed s, lean lean and
// grip factor g: -s^2 / (32 g tan lean), a very large radius when upright.
double turn_centre(double s, double lean, double g);
