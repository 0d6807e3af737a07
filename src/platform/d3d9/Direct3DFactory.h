#pragma once
// A test seam in front of Direct3DCreate9: while an override is set, Direct3DCreate9 hands the
// SDK version to it and returns what it returns, so start-up can run on the recording device.

#include "platform/d3d9/D3D9.h"

using Direct3DCreateFunction = IDirect3D9* (*)(UINT sdkVersion);

// Null restores the real factory.
void SetDirect3DCreateOverride(Direct3DCreateFunction factory);
Direct3DCreateFunction GetDirect3DCreateOverride();
