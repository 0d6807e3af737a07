#pragma once
// What the current GL context offers beyond the 3.3 core, asked of the context itself. The
// adapter probes with these once per process; the renderer checks again in the context it is
// given, which need not be the adapter's.

#include "platform/gl/render/GL.h"

// True when the current context lists the extension `name`.
bool HasGLExtension(const char* name);

// True when the current context has glClipControl, which Direct3D's depth range needs: core from
// GL 4.5, ARB_clip_control before.
bool HasClipControl();
