/*
 * Turns an unusable set of growth parameters into a message naming the first field at fault.
 * Problem repeats the tests of IsUsable one at a time, and both rely on NonFiniteField, which
 * walks a table of the float fields.
 */
#include "tree/TreeGrowthParams.h"

#include <cmath>
#include <utility>

namespace
{
using FloatField = std::pair<const char*, float TreeGrowthParams::*>;
// A float field left out of this table is never tested, so an infinite value in it would pass
// IsUsable too.
const FloatField kFloatFields[] = {
    {"splitMinRadius", &TreeGrowthParams::splitMinRadius},
    {"splitMaxRadius", &TreeGrowthParams::splitMaxRadius},
    {"split2Chance", &TreeGrowthParams::split2Chance},
    {"split3Chance", &TreeGrowthParams::split3Chance},
    {"split4Chance", &TreeGrowthParams::split4Chance},
    {"splitEndChance", &TreeGrowthParams::splitEndChance},
    {"turnChance", &TreeGrowthParams::turnChance},
    {"turnMinAngle", &TreeGrowthParams::turnMinAngle},
    {"turnMaxAngle", &TreeGrowthParams::turnMaxAngle},
    {"turnRollRange", &TreeGrowthParams::turnRollRange},
    {"lengthFalloff", &TreeGrowthParams::lengthFalloff},
    {"splitMinAngle", &TreeGrowthParams::splitMinAngle},
    {"splitMaxAngle", &TreeGrowthParams::splitMaxAngle},
    {"splitRollRange", &TreeGrowthParams::splitRollRange},
    {"parentDirWeight", &TreeGrowthParams::parentDirWeight},
    {"tropismWeight", &TreeGrowthParams::tropismWeight},
    {"uScale", &TreeGrowthParams::uScale},
    {"vScale", &TreeGrowthParams::vScale},
};
} // namespace

const char* TreeGrowthParams::NonFiniteField() const
{
    for (const auto& [name, field] : kFloatFields)
        if (!std::isfinite(this->*field))
            return name;
    // A vector does not fit the table's pointer-to-float-member type, so it is tested by itself.
    if (!IsFiniteVector(tropismDirection))
        return "tropismDirection";
    return nullptr;
}

std::string TreeGrowthParams::Problem() const
{
    if (maxDepth == 0)
        return "maxDepth is 0: there are no growth levels";
    if (ringVertices < 2)
        return "ringVertices is below 2";
    if (segmentsPerFrame == 0)
        return "segmentsPerFrame is 0";
    if (const char* field = NonFiniteField())
        return std::string(field) + " is not finite";
    // The tests above have ruled out every other cause, so only the vertex limit can fail here.
    // With 8 ring vertices, maxDepth 8190 gives 8191 * 8 + 1 = 65529 and passes, while 8191 gives
    // 65537 and is refused.
    if (!IsUsable())
        return "maxDepth + 1 rings of ringVertices and a tip outgrow the 65536 vertices of 16-bit indices";
    return "";
}
