/*
 * Loads the plugin from its path before each test and unloads it afterwards, so one test's seed
 * and status cannot reach the next. Load refuses to start while a copy is still in the process,
 * then fills the four function pointers. Command and Func call through these, passing blocks built
 * by MakeBlock, so they work only between Load and Unload.
 */
#include "host_fixture.h"

#include "host_platform.h"

std::string MakeBlock(std::initializer_list<const char *> arguments)
{
    std::string block;
    for (const char *argument : arguments) {
        block += argument;
        block += '\0';
    }
    block += '\0';
    return block;
}

template <typename Function>
static void Resolve(void *library, const char *name, Function &function)
{
    // A failed assertion leaves only this function, so Load still looks up the remaining names.
    function = reinterpret_cast<Function>(FindSymbol(library, name));
    ASSERT_NE(function, nullptr) << name;
}

void FreshDicecup::Load()
{
    ASSERT_FALSE(IsLibraryLoaded(DICECUP_PLUGIN_PATH)) << "the plugin is already in the process";
    library = LoadLibraryByPath(DICECUP_PLUGIN_PATH);
    ASSERT_NE(library, nullptr) << DICECUP_PLUGIN_PATH;
    Resolve(library, "Init", init);
    Resolve(library, "CommandProc", commandProc);
    Resolve(library, "FuncProc", funcProc);
    Resolve(library, "StatProc", statProc);
}

void FreshDicecup::Unload()
{
    if (library == nullptr)
        return;
    EXPECT_TRUE(UnloadLibrary(library));
    library = nullptr;
    // Only a plugin that really left the process starts again from its
    // initial state on the next load.
    EXPECT_FALSE(IsLibraryLoaded(DICECUP_PLUGIN_PATH)) << "the plugin stayed loaded after its last close";
}

void FreshDicecup::SetUp()
{
    Load();
}

void FreshDicecup::TearDown()
{
    Unload();
}

void FreshDicecup::Reload()
{
    Unload();
    Load();
}

std::int32_t FreshDicecup::Command(std::initializer_list<const char *> arguments)
{
    return commandProc(MakeBlock(arguments).c_str());
}

std::string FreshDicecup::Func(std::initializer_list<const char *> arguments)
{
    return funcProc(MakeBlock(arguments).c_str());
}

std::string RevealingDraw(std::int32_t seed)
{
    // Multiplying unsigned makes the product wrap modulo 2^32, where signed overflow would be
    // undefined: seed -1 gives -134775813.
    return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(seed) * 134775813u));
}
