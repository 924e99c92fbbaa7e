/* A program that carries the directories the windows beyond the headers
   read: resources, a debug directory, load configuration, delay-loaded
   imports, TLS callbacks and unwind data. */
#include <windows.h>

static void NTAPI on_tls(PVOID module, DWORD reason, PVOID reserved)
{
    (void)module; (void)reason; (void)reserved;
}

/* The loader runs every callback in .CRT$XL? before the entry point. */
__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK vellumark_tls_callback = on_tls;

/* The linker points the load configuration entry at this symbol. */
const IMAGE_LOAD_CONFIG_DIRECTORY64 _load_config_used = {
    .Size = sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64),
    .SecurityCookie = 0,
};

int main(void)
{
    MessageBeep(0);
    return (int)(GetTickCount() & 1) + MessageBoxA(NULL, "x", "y", 0);
}
