#pragma once

#include "model/HostRecord.h"

namespace kestrelon {

// The defaults for new hosts that the Details window holds while it is open.
struct HostDefaults {
  int timeout = 0;
  int packetSize = 0;
  std::uint32_t retries = 0;
  std::uint32_t echoes = 0;
  int echoSpacing = 0;
  int slowAbove = 0;
  int lossAbove = 0;
  int slowChecks = 0;
  int addressFamily = AnyFamily;
  AudibleSettings audible;
  MessageSettings messageBox;
  int emailAlert = 0;
  EmailSettings email;
  int fileAlert = 0;
  FileSettings file;
  int notificationAlert = 0;
  NotificationSettings notification;
  int pushAlert = 0;
  PushSettings push;
  RecoverySettings recovery;

  static HostDefaults Factory();
  bool operator==(const HostDefaults&) const = default;
};

}  // namespace kestrelon
