/* Delay-loads USER32 by name and WS2_32 by ordinal; KERNEL32 is imported as usual. */
#include <windows.h>
unsigned short __stdcall htons(unsigned short);
unsigned short __stdcall ntohs(unsigned short);
int main(void)
{
    MessageBoxA(0, "hi", "t", 0);
    Beep(440, 10);
    return (int)GetTickCount() + htons(3) + ntohs(4);
}
