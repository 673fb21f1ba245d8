#pragma once
// The caption of the windows and message boxes. It is the name users know the program by and stays
// as it is when the build's version (platform/version.h) moves on.

namespace velkarin {

inline constexpr char kApplicationTitle[] = "Velkarin 0.2.0";

}  // namespace velkarin
