// The program the user starts.
#include "host/host_main.h"

int main(int argc, char** argv) { return velmora::host::HostMain(argc, argv); }
