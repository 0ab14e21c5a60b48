#include "host_application.hpp"

int main(int argc, char** argv) { return murvane::run(argc, argv); }
