#pragma once
// SDL's video, which every window, GL device and modal window of the platform layer stands on.

#include <string>

// Starts video once for the process; it stays up, with the GL driver loaded, until exit, so that
// windows and devices made later neither restart it nor load the driver anew. The driver is the
// one SDL_VIDEODRIVER names when it is set (the offscreen one included: tests and the snapshot
// tool ask for it so). Otherwise only a driver that shows windows to a person is taken: SDL would
// fall back to its offscreen driver, and a program without a display would then run unseen
// instead of failing to make its window. True when video is up.
bool StartVideo();

// Why the last StartVideo failed: "no display: ..." when no driver that shows windows started,
// else the chosen driver and SDL's reason. Empty while video is up.
std::string VideoProblem();
