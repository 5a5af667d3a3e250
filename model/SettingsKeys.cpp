#include "model/SettingsKeys.h"

namespace kestrelon {

std::string HostKey(int number, const char* word) {
  return "Host " + std::to_string(static_cast<unsigned>(number)) + " " + word;
}

// The keys say "Packet Size" where the column title says "Packet size".
const ColumnKey kMonitorColumnKeys[kMonitorColumns] = {
    {"Host", "Host Width", "Host Hide Width", 140, 0},
    {"Port", "Port Width", "Port Hide Width", 0, 60},
    {"Protocol", "Protocol Width", "Protocol Hide Width", 0, 60},
    {"Description", "Description Width", "Description Hide Width", 140, 0},
    {"Status", "Status Width", "Status Hide Width", 140, 0},
    {"Since", "Since Width", "Since Hide Width", 130, 0},
    {"Interval", "Interval Width", "Interval Hide Width", 60, 0},
    {"Timeout", "Timeout Width", "Timeout Hide Width", 0, 70},
    {"Packet size", "Packet Size Width", "Packet Size Hide Width", 0, 70},
    {"Retries", "Retries Width", "Retries Hide Width", 0, 60},
    {"Audible", "Audible Width", "Audible Hide Width", 60, 0},
    {"Message", "Message Width", "Message Hide Width", 60, 0},
    {"E-mail", "E-mail Width", "E-mail Hide Width", 60, 0},
    {"File", "File Width", "File Hide Width", 60, 0},
    // Hidden until asked for, so a store without their keys shows what it
    // always showed.
    {"Address", "Address Width", "Address Hide Width", 0, 130},
    {"RTT", "RTT Width", "RTT Hide Width", 0, 70},
    {"Avg RTT", "Avg RTT Width", "Avg RTT Hide Width", 0, 70},
    {"Loss", "Loss Width", "Loss Hide Width", 0, 50},
    // Share of good checks kept in history; hidden until the user shows them.
    {"Uptime 24h", "Uptime 24h Width", "Uptime 24h Hide Width", 0, 80},
    {"Uptime 30d", "Uptime 30d Width", "Uptime 30d Hide Width", 0, 80},
    // Hidden until the user shows it: a store of old shows the columns it did.
    {"Paused", "Paused Width", "Paused Hide Width", 0, 90},
};

const ColumnKey kEventsColumnKeys[kEventsColumns] = {
    {"Time", "Time Width", "Time Hide Width", 140, 0},
    {"Host", "Host Width", "Host Hide Width", 140, 0},
    {"Port", "Port Width", "Port Hide Width", 0, 60},
    {"Protocol", "Protocol Width", "Protocol Hide Width", 0, 60},
    {"Description", "Description Width", "Description Hide Width", 140, 0},
    {"Status", "Status Width", "Status Hide Width", 140, 0},
};

}  // namespace kestrelon
