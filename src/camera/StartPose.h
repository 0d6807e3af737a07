#pragma once
// Where the viewer's first-person eye starts and what it sees with: the default world is laid out
// for this view, and its test projects the world's trees with these values.

inline constexpr float kStartEye[3] = {10.8373f, 0.469376f, 39.0946f};
// Degrees, as Navigator::Rotate takes them: a little upwards, turned almost to −z.
inline constexpr float kStartPitch = -4.3333f;
inline constexpr float kStartYaw = 199.0f;
// The vertical field of view in degrees, and the clip planes of every viewport.
inline constexpr float kStartFieldOfView = 70.0f;
inline constexpr float kNearClip = 1.01f;
inline constexpr float kFarClip = 5000.0f;
