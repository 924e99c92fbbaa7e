/* Tiny program whose PE32 and PE32+ builds the tests read. */
#include <windows.h>

__declspec(dllexport) int vellumark_probe(int x)
{
    return x * 3 + 1;
}

int main(void)
{
    MessageBeep(0);
    return vellumark_probe(GetTickCount() & 1);
}
