#pragma once
// A material resolver that hands each call to a function object, for the tests and benchmarks
// that only watch or answer a model's calls.

#include "model/MaterialResolver.h"

#include <utility>

template <class Call> class CallResolver final : public MaterialResolver
{
public:
    explicit CallResolver(Call function) : call(std::move(function)) {}

    DWORD ResolveMaterial(const char* textureFileName, const D3DMATERIAL9* material,
                          const D3DXEFFECTINSTANCE* effect) override
    {
        return call(textureFileName, material, effect);
    }

private:
    Call call;
};
