/* The control for CheckHardening.cmake: built without the protections of
   cmake/Hardening.cmake and with the toolchain's own defaults for them
   turned off, so that each check must find its property missing here.  It has what each protection would act on: a local
   array, a read and a printf of known sizes, and main. */
#include <stdio.h>
#include <unistd.h>

int main(void)
{
    char line[64];
    ssize_t count = read(0, line, sizeof line);
    printf("%zd bytes, the first %d\n", count, count > 0 ? line[0] : -1);
    return 0;
}
