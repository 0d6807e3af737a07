#pragma once
// The text of resources/verdaloom.rc, for RegisterResourceScript (platform/win/Resources.h), and
// the pixels of icon 102 from resources/verdaloom-icon.rgba, for RegisterIconImage.

const char* VerdaloomResourceScript();

inline constexpr int kVerdaloomIconSize = 32;
// kVerdaloomIconSize² pixels of red, green, blue and alpha bytes, top row first.
const unsigned char* VerdaloomIconPixels();
