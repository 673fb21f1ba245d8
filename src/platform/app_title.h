#pragma once
// The caption of the windows and message boxes. It is the name users know the program by and stays
// as it is when the build's version (platform/version.h) moves on.

namespace velkarin {

inline constexpr char kApplicationTitle[] = "Velkarin 0.2.0";

// The caption of message boxes: their title bar is narrow, and a cut "Velk... 0.2.0" helps no one.
inline constexpr char kShortName[] = "Velkarin";

}  // namespace velkarin
