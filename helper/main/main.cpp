#include <cstdio>

#include "helper/main/serve.h"

int main() { return tfh::serveStdio(); }
