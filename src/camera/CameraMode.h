#pragma once
// Which kind of camera the navigator carries.

#include <cstdint>

enum class CameraMode : std::int32_t
{
    None = 0, // before the navigator's first mode change
    FirstPerson = 1,
    Orbit = 2,
};
