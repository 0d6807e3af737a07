#pragma once
// The text of resources/verdaloom.rc, for RegisterResourceScript (platform/win/Resources.h).

const char* VerdaloomResourceScript();
