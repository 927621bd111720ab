// The host side of the tests: the dicecup plugin loaded by path, afresh for
// every test, and called only through its four exported names.
#pragma once

#include "dicecup.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

// An argument block as a host builds it: each argument NUL-terminated, then
// one empty string.
std::string MakeBlock(std::initializer_list<const char *> arguments);

// The text that FuncProc with the single argument -1 returns right after
// the seed was set to seed: that draw is the next state minus 1, which is
// seed * 134775813 in 32 bits, a one-to-one image of the seed.
std::string RevealingDraw(std::int32_t seed);

class FreshDicecup : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Unloads the plugin, checks that it is gone from the process, and loads
    // it again: its state is then as at load.
    void Reload();

    std::int32_t Command(std::initializer_list<const char *> arguments);
    std::string Func(std::initializer_list<const char *> arguments);

    void *library = nullptr;
    DicecupInitFn init = nullptr;
    DicecupCommandProcFn commandProc = nullptr;
    DicecupFuncProcFn funcProc = nullptr;
    DicecupStatProcFn statProc = nullptr;

private:
    void Load();
    void Unload();
};
