/*
 * Holds the override pointer; it starts null, which means no override is set.
 */
#include "platform/d3d9/Direct3DFactory.h"

namespace
{
Direct3DCreateFunction createOverride = nullptr;
}

void SetDirect3DCreateOverride(Direct3DCreateFunction factory)
{
    createOverride = factory;
}

Direct3DCreateFunction GetDirect3DCreateOverride()
{
    return createOverride;
}
