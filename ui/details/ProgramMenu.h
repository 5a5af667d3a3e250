#pragma once

class QMenuBar;
class QWidget;

namespace kestrelon {

class DetailsFrame;

// The menu bar of the Details window: what the tray menu offers beyond the
// window, for desktops where the tray's menu cannot be reached. Menu
// "&Kestrelon" (object name 1520): start or stop monitoring, pause or resume
// every host's alerts, About, Exit; each item's data is the tray command it
// gives, and the texts and enabling follow the program each time it opens.
QMenuBar* BuildProgramMenu(DetailsFrame& frame, QWidget* parent);

}  // namespace kestrelon
