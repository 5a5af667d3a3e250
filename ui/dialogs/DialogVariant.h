#pragma once

namespace kestrelon {

// The host dialog and its alert dialogs come in an Add and an Edit form that
// behave alike; the Edit form's control ids are the Add form's plus 74.
enum class DialogVariant { Add, Edit };

inline int ControlId(DialogVariant variant, int addId) {
  return variant == DialogVariant::Edit && addId > 2 ? addId + 74 : addId;
}

}  // namespace kestrelon
