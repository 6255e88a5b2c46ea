#include "k_standard/K_Constants.h"

#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"

// The vectors and colours are constant-initialised, so any global may use them. The two strings
// are built during static initialisation from nothing but their literals (K_Alloc only).
const K_String K_STRING_BLANK(u' ');
const K_String K_STRING_EMPTY(u"");

constinit const K_Vector3 K_VECTOR3_ZERO;
constinit const K_Vector2 K_VECTOR2_ZERO;

constinit const K_Color K_COLOR_WHITE_RGB(1.0f, 1.0f, 1.0f);
constinit const K_Color K_COLOR_WHITE(1.0f, 1.0f, 1.0f, 1.0f);
constinit const K_Color K_COLOR_ORANGE(1.0f, 0.5f, 0.0f, 1.0f);
constinit const K_Color K_COLOR_BLUE(0.0f, 0.0f, 1.0f, 1.0f);
constinit const K_Color K_COLOR_YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
constinit const K_Color K_COLOR_RED(1.0f, 0.0f, 0.0f, 1.0f);
constinit const K_Color K_COLOR_CYAN(0.0f, 1.0f, 1.0f, 1.0f);
constinit const K_Color K_COLOR_GREEN(0.0f, 1.0f, 0.0f, 1.0f);
