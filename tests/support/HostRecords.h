#pragma once

// A host with every setting away from its factory value, so that whatever
// carries a host whole (the store, the host dialog) is tested on each field,
// a field added later included once it is set here.
#include "model/HostRecord.h"

namespace kestrelon::test {

inline HostRecord EveryFieldSet() {
  HostRecord h;
  h.name = "mail.example";
  h.verify = 1;
  h.port = 25;
  h.protocol = Tcp;
  h.description = "Mail relay";
  h.interval = 5;
  h.timeout = 2;
  h.packetSize = 64;
  h.retries = 2;
  h.audibleAlert = 1;
  h.audible = {1, "/usr/share/sounds/alarm.wav", 1, {2, 3, 4}};
  h.messageAlert = 1;
  h.messageBox = {2, "Down!", 0, 1, 45, {1, 2, 3}};
  h.emailAlert = 1;
  h.email = {"smtp.example", "a@example", "b@example; c@example", "S", "M", {3, 3, 3}};
  h.fileAlert = 1;
  h.file = {"/bin/true", "-x 'y z'", "/tmp", 2, {4, 5, 6}};
  h.addressFamily = Ipv6Only;
  h.notificationAlert = 1;
  h.notification = {{2, 3, 4}};
  h.recovery = {1, 1};
  h.pausedUntil = kPausedUntilResumed;
  h.echoes = 7;
  h.echoSpacing = 150;
  h.dependsOn = "gate:80/tcp";
  h.slowAbove = 120;
  h.lossAbove = 15;
  h.slowChecks = 4;
  h.pushAlert = 1;
  h.push = {"matrix", "https://matrix.example", "!ops:example", "PUT", "X-A: 1", "{host}",
            {2, 2, 9}, 0, "AB:CD"};
  return h;
}

}  // namespace kestrelon::test
