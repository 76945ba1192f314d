#pragma once

namespace korvelin::keys {

// A key is an integer: the character code of a key that gives a character
// (1 to 255), or the negative of the PC keyboard scan code of one that does not.

// Keys with a character.
inline constexpr int kCtrlA = 1;
inline constexpr int kCtrlG = 7;
inline constexpr int kCtrlL = 12;  // draws the screen again
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kCtrlEnter = 10;
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;
inline constexpr int kCtrlBackspace = 127;

// Keys without a character.
inline constexpr int kCtrlAt = -3;  // Ctrl-2 / Ctrl-Space
inline constexpr int kShiftTab = -15;
inline constexpr int kF1 = -59;  // F1 to F10 are -59 to -68
inline constexpr int kF10 = -68;
inline constexpr int kHome = -71;
inline constexpr int kUp = -72;
inline constexpr int kPgUp = -73;
inline constexpr int kLeft = -75;
inline constexpr int kRight = -77;
inline constexpr int kEnd = -79;
inline constexpr int kDown = -80;
inline constexpr int kPgDn = -81;
inline constexpr int kIns = -82;
inline constexpr int kDel = -83;
inline constexpr int kShiftF1 = -84;  // to -93
inline constexpr int kCtrlF1 = -94;   // to -103
inline constexpr int kAltF1 = -104;   // to -113
inline constexpr int kCtrlLeft = -115;
inline constexpr int kCtrlRight = -116;
inline constexpr int kCtrlEnd = -117;
inline constexpr int kCtrlPgDn = -118;
inline constexpr int kCtrlHome = -119;
inline constexpr int kCtrlPgUp = -132;
inline constexpr int kF11 = -133;
inline constexpr int kF12 = -134;
inline constexpr int kShiftF11 = -135;
inline constexpr int kShiftF12 = -136;
inline constexpr int kCtrlF11 = -137;
inline constexpr int kCtrlF12 = -138;
inline constexpr int kAltF11 = -139;
inline constexpr int kAltF12 = -140;
inline constexpr int kCtrlUp = -141;
inline constexpr int kCtrlDown = -145;
inline constexpr int kCtrlIns = -146;
inline constexpr int kCtrlDel = -147;
inline constexpr int kCtrlTab = -148;
inline constexpr int kAltHome = -151;
inline constexpr int kAltUp = -152;
inline constexpr int kAltPgUp = -153;
inline constexpr int kAltLeft = -155;
inline constexpr int kAltRight = -157;
inline constexpr int kAltEnd = -159;
inline constexpr int kAltDown = -160;
inline constexpr int kAltPgDn = -161;
inline constexpr int kAltIns = -162;
inline constexpr int kAltDel = -163;

// F1 to F10 (n = 1 to 10) and their Shift, Ctrl and Alt forms.
constexpr int F(int n) { return kF1 - (n - 1); }
constexpr int ShiftF(int n) { return kShiftF1 - (n - 1); }
constexpr int CtrlF(int n) { return kCtrlF1 - (n - 1); }
constexpr int AltF(int n) { return kAltF1 - (n - 1); }

}  // namespace korvelin::keys
