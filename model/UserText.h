#pragma once

// Marks a text a window shows in the user's language: here it stays the
// English text, the window translates it under the context given (the
// translation tools collect these marks like Qt's own).
#define KESTRELON_TEXT(context, text) text
