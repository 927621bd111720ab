// lexiloom's own main under another name, for the fault program's main to
// call once the fault layer is set up.
#define main LexiloomMain
#include "main.cpp"
