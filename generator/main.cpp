/*
 * Runs the generator once and passes its result on as exit status.
 */
#include "stages.h"

int main()
{
    return RunGenerator();
}
