#include "model/SettingsKeys.h"

#include "model/UserText.h"

namespace kestrelon {

std::string HostKey(int number, const char* word) {
  return "Host " + std::to_string(static_cast<unsigned>(number)) + " " + word;
}

// The keys say "Packet Size" where the column title says "Packet size".
const ColumnKey kMonitorColumnKeys[kMonitorColumns] = {
    {KESTRELON_TEXT("Column", "Host"), "Host Width", "Host Hide Width", 140, 0},
    {KESTRELON_TEXT("Column", "Port"), "Port Width", "Port Hide Width", 0, 60},
    {KESTRELON_TEXT("Column", "Protocol"), "Protocol Width", "Protocol Hide Width", 0, 60},
    {KESTRELON_TEXT("Column", "Description"), "Description Width", "Description Hide Width", 140,
     0},
    {KESTRELON_TEXT("Column", "Status"), "Status Width", "Status Hide Width", 140, 0},
    {KESTRELON_TEXT("Column", "Since"), "Since Width", "Since Hide Width", 130, 0},
    {KESTRELON_TEXT("Column", "Interval"), "Interval Width", "Interval Hide Width", 60, 0},
    {KESTRELON_TEXT("Column", "Timeout"), "Timeout Width", "Timeout Hide Width", 0, 70},
    {KESTRELON_TEXT("Column", "Packet size"), "Packet Size Width", "Packet Size Hide Width", 0, 70},
    {KESTRELON_TEXT("Column", "Retries"), "Retries Width", "Retries Hide Width", 0, 60},
    {KESTRELON_TEXT("Column", "Audible"), "Audible Width", "Audible Hide Width", 60, 0},
    {KESTRELON_TEXT("Column", "Message"), "Message Width", "Message Hide Width", 60, 0},
    {KESTRELON_TEXT("Column", "E-mail"), "E-mail Width", "E-mail Hide Width", 60, 0},
    {KESTRELON_TEXT("Column", "File"), "File Width", "File Hide Width", 60, 0},
    // Hidden until asked for, so a store without their keys shows what it
    // always showed.
    {KESTRELON_TEXT("Column", "Address"), "Address Width", "Address Hide Width", 0, 130},
    {KESTRELON_TEXT("Column", "RTT"), "RTT Width", "RTT Hide Width", 0, 70},
    {KESTRELON_TEXT("Column", "Avg RTT"), "Avg RTT Width", "Avg RTT Hide Width", 0, 70},
    {KESTRELON_TEXT("Column", "Loss"), "Loss Width", "Loss Hide Width", 0, 50},
    // Share of good checks kept in history; hidden until the user shows them.
    {KESTRELON_TEXT("Column", "Uptime 24h"), "Uptime 24h Width", "Uptime 24h Hide Width", 0, 80},
    {KESTRELON_TEXT("Column", "Uptime 30d"), "Uptime 30d Width", "Uptime 30d Hide Width", 0, 80},
    // Hidden until the user shows it: a store of old shows the columns it did.
    {KESTRELON_TEXT("Column", "Paused"), "Paused Width", "Paused Hide Width", 0, 90},
};

const ColumnKey kEventsColumnKeys[kEventsColumns] = {
    {KESTRELON_TEXT("Column", "Time"), "Time Width", "Time Hide Width", 140, 0},
    {KESTRELON_TEXT("Column", "Host"), "Host Width", "Host Hide Width", 140, 0},
    {KESTRELON_TEXT("Column", "Port"), "Port Width", "Port Hide Width", 0, 60},
    {KESTRELON_TEXT("Column", "Protocol"), "Protocol Width", "Protocol Hide Width", 0, 60},
    {KESTRELON_TEXT("Column", "Description"), "Description Width", "Description Hide Width", 140,
     0},
    {KESTRELON_TEXT("Column", "Status"), "Status Width", "Status Hide Width", 140, 0},
};

}  // namespace kestrelon
