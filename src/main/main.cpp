/*
 * Hands the whole run to executarPrograma and returns its exit code.
 */
#include "ui/app/Arranque.h"

int main(int argc, char *argv[])
{
    return executarPrograma(argc, argv);
}
