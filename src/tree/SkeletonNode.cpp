/*
 * Builds a node's absolute row-vector matrix from its stored vectors, deriving the second axis
 * here because a node keeps only its direction and side.
 */
#include "tree/SkeletonNode.h"

D3DXMATRIX* GetNodeBasis(D3DXMATRIX* out, const SkeletonNode* node)
{
    D3DXVECTOR3 across;
    D3DXVec3Cross(&across, &node->direction, &node->side);
    *out = D3DXMATRIX(node->side.x, node->side.y, node->side.z, 0,                //
                      across.x, across.y, across.z, 0,                            //
                      node->direction.x, node->direction.y, node->direction.z, 0, //
                      node->position.x, node->position.y, node->position.z, 1);
    return out;
}
