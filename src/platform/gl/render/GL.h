#pragma once
// OpenGL 3.3 core entry points for the GL device and renderer. The prototypes come from the
// system's glcorearb.h and resolve against the vendor-neutral GL library, which serves contexts SDL
// makes through GLX or EGL (the offscreen driver included). Besides the core, the renderer relies on
// ARB_clip_control, EXT_texture_filter_anisotropic and EXT_texture_compression_s3tc, which every
// Mesa driver offers. Include this instead of any other GL header.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
