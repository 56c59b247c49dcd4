// hx_cmd: product information and the memory health check, for users and scripts.
#include "hx/cmd/CommandLine.h"

int main(int argc, char** argv)
{
    return hx::cmd::runMain(argc, argv);
}
