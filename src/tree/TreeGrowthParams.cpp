#include "tree/TreeGrowthParams.h"

std::string TreeGrowthParams::Problem() const
{
    if (maxDepth == 0)
        return "maxDepth is 0: there are no growth levels";
    if (maxDepth > kMaxUsableDepth)
        return "maxDepth is past " + std::to_string(kMaxUsableDepth);
    if (ringVertices < 2)
        return "ringVertices is below 2";
    if (segmentsPerFrame == 0)
        return "segmentsPerFrame is 0";
    if (!IsUsable())
        return "maxDepth + 1 rings of ringVertices and a tip outgrow the 65536 vertices of 16-bit indices";
    return "";
}
