// The Windows program file.
#include "app/program.h"

int main() { return velk::RunProgram(); }
