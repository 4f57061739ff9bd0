// The launcher on POSIX systems (the Windows entry is in SistemaWindows.cpp).
#include "SistemaPosix.h"

int main()
{
    SistemaPosix s;
    return lancar(s);
}
