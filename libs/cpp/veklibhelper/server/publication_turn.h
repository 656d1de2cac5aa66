#pragma once

#include "veklibhelper/quvafactory.h"

namespace Veklibhelper500 {

// For its length, the calling thread may change what the factory publishes: its name, its request
// port and their threads. It waits for the turns taken before it, away from the lock; one that its
// own thread holds already goes on at once.
class QUVASimpleFactory::Turn {
 public:
  explicit Turn(QUVASimpleFactory& factory) VEK_EXCLUDES(factory.m_publicationLock);
  ~Turn();
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  QUVASimpleFactory& m_factory;
};

}  // namespace Veklibhelper500
