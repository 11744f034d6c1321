/*
 * For each object of a model, collects the mesh-check faults, with a facet that repeats a corner
 * counted as one. It adds one more entry when any of the object's vertices is not at a finite
 * position.
 */
#include "document/fuzz/ModelFaults.h"

#include "document/ObjManager.h"
#include "mesh/3DObject.h"
#include "mesh/MeshCheck.h"

void CheckFuzzedModel(const C3DObjManager& model, std::vector<std::string>& faults) {
  MeshCheckOptions options;
  options.noRepeatedCorners = true;
  for (const C3DObject* o : model.GetObjList()) {
    for (std::string& fault : CheckMesh(*o->m_pVertices, *o->m_pFacets, o->m_pRidges, options))
      faults.push_back(std::move(fault));
    for (const CVertex* v : *o->m_pVertices) {
      if (!v->GetPosition().IsFinite()) {
        faults.push_back("a vertex is not at a finite position");
        // The break keeps this to one entry per object.
        break;
      }
    }
  }
}
