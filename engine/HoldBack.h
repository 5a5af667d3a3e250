#pragma once

#include <cstdint>

#include "model/HostRecord.h"
#include "model/HostTable.h"

namespace kestrelon {

// Why a host's alerts are held back at utcNow. A held-back failure still
// counts, and an alert that came due meanwhile stays due (AlertDue.h): it is
// raised at the first failure that is not held back, and the schedule counts
// on from there. Each further reason joins this list with a check of its own;
// AlertRun.cpp asks them in turn.
enum class HoldBack { None, Paused, Parent, OwnLink };

HoldBack AlertsHeldBack(const HostRecord& host, std::int64_t utcNow);

// Parent while the last finished result of the host's parent
// (model/HostParents.h) is a failure, an unknown host too. One hop: the
// parent's own parent counts only through the parent's result.
HoldBack ParentHoldBack(const HostTable& hosts, const HostRecord& host);

// The own link was down, or the machine slept, at some time during the check
// (OwnLink.h): its failure says nothing of the host.
inline HoldBack OwnLinkHoldBack(bool linkHeld) {
  return linkHeld ? HoldBack::OwnLink : HoldBack::None;
}

}  // namespace kestrelon
