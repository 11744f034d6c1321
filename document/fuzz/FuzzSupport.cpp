/*
 * Checks the model a reader or binding left behind for mesh faults and for vertices at positions
 * that are not finite. It also writes a reply buffer over a file that already exists.
 */
#include "document/fuzz/FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include "document/ObjManager.h"
#include "mesh/3DObject.h"
#include "mesh/MeshCheck.h"

void CheckFuzzedModel(const C3DObjManager& model, std::vector<std::string>& faults) {
  MeshCheckOptions options;
  options.noRepeatedCorners = true;
  for (const C3DObject* o : model.GetObjList()) {
    // noRepeatedCorners makes a facet that uses a vertex twice count as a fault.
    for (std::string& fault : CheckMesh(*o->m_pVertices, *o->m_pFacets, o->m_pRidges, options))
      faults.push_back(std::move(fault));
    for (const CVertex* v : *o->m_pVertices) {
      if (!v->GetPosition().IsFinite()) {
        faults.push_back("a vertex is not at a finite position");
        // One entry is made per object, however many of its vertices are not finite.
        break;
      }
    }
  }
}

bool WriteFuzzReply(const char* path, const uint8_t* data, size_t size) {
  // There is no O_CREAT, so the file must already exist; it is truncated before the write.
  const int fd = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    // A write that fails or writes nothing ends the loop, and the short count then makes the
    // result false.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == size;
}
