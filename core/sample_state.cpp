/*
 * Gives the sample data path's shared variables their storage and their empty or zero start
 * values.
 */
#include "core/sample_state.h"

std::unique_ptr<TLogThread> LogThread;
TLeftover Leftover;
std::uint32_t LastTimestamp = 0;
double LastVolts0 = 0.0;
double LastVolts1 = 0.0;
