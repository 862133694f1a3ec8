// vst3-probe: loads a Windows VST3 module the way a host starts to, lists what its
// factory offers, and checks that the factory's vendor and its audio module class are
// the ones expected. The Windows build compiles it and CTest runs it under wine on the
// built Pivor.vst3 (see CMakeLists.txt here):
//
//   vst3-probe.exe Z:\path\to\Pivor.vst3\Contents\x86_64-win\Pivor.vst3 VENDOR NAME SUBCATEGORIES VERSION
//
// Only the small part of the VST3 binary interface a host needs to enumerate classes is
// declared here (COM-style: vtables of virtual functions, 16-byte class ids, structs of
// fixed-size char arrays), so the probe depends on nothing but the Windows API and
// checks the plug-in against the interface itself rather than against shared headers.
// Exit status: 0 when the module loaded, its factory answered, its vendor is VENDOR and
// it has an audio module class NAME with SUBCATEGORIES (as "Fx|Distortion"), vendor
// VENDOR and version VERSION; 1 otherwise.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

// A named namespace, not an anonymous one: with the interfaces local to this file the
// compiler would see that nothing here implements them and drop the calls as unreachable.
namespace probe
{
using tresult = std::int32_t; // HRESULT on Windows: 0 is success
using uint32 = std::uint32_t;
using TUID = unsigned char[16];
constexpr tresult resultOk = 0;

struct Uid
{
    unsigned char bytes[16];
};

// A class id in the byte order Windows hosts use (the layout of a COM GUID): the first
// word little-endian, the second as two little-endian halves, the last two big-endian.
constexpr Uid comUid (uint32 a, uint32 b, uint32 c, uint32 d)
{
    const uint32 words[4] = {a, b, c, d};
    const int shifts[16] = {0, 8, 16, 24, 16, 24, 0, 8, 24, 16, 8, 0, 24, 16, 8, 0};
    Uid uid {};
    for (int i = 0; i < 16; ++i)
        uid.bytes[i] = (unsigned char) (words[i / 4] >> shifts[i]);
    return uid;
}

constexpr Uid pluginFactory2Iid = comUid (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

struct FactoryInfo
{
    char vendor[64];
    char url[256];
    char email[128];
    std::int32_t flags;
};

struct ClassInfo
{
    TUID cid;
    std::int32_t cardinality;
    char category[32];
    char name[64];
};

struct ClassInfo2
{
    TUID cid;
    std::int32_t cardinality;
    char category[32];
    char name[64];
    uint32 classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// Sizes fixed by the binary interface (natural alignment on x64).
static_assert (sizeof (FactoryInfo) == 452, "PFactoryInfo layout");
static_assert (sizeof (ClassInfo) == 116, "PClassInfo layout");
static_assert (sizeof (ClassInfo2) == 440, "PClassInfo2 layout");

// On x64 there is one calling convention, so __stdcall changes nothing; it is kept
// to match the interface's declaration for 32-bit builds.
struct FUnknown
{
    virtual tresult __stdcall queryInterface (const TUID iid, void** object) = 0;
    virtual uint32 __stdcall addRef() = 0;
    virtual uint32 __stdcall release() = 0;
};

struct IPluginFactory : FUnknown
{
    virtual tresult __stdcall getFactoryInfo (FactoryInfo* info) = 0;
    virtual std::int32_t __stdcall countClasses() = 0;
    virtual tresult __stdcall getClassInfo (std::int32_t index, ClassInfo* info) = 0;
    virtual tresult __stdcall createInstance (const char* cid, const char* iid, void** object) = 0;
};

struct IPluginFactory2 : IPluginFactory
{
    virtual tresult __stdcall getClassInfo2 (std::int32_t index, ClassInfo2* info) = 0;
};

using GetFactoryProc = IPluginFactory*(__stdcall*) ();
using InitExitProc = bool (__stdcall*)();

inline void printCid (const TUID cid)
{
    for (int i = 0; i < 16; ++i)
        std::printf ("%02X", cid[i]);
}

// The interface's strings sit in arrays of fixed size, with no zero at the end when they fill them.
template <std::size_t size> bool same (const char (&field)[size], const char* expected)
{
    return std::strlen (expected) < size && std::strncmp (field, expected, size) == 0;
}
} // namespace probe

using namespace probe;

int main (int argc, char** argv)
{
    std::setvbuf (stdout, nullptr, _IONBF, 0); // keep every line if the plug-in crashes

    if (argc != 6)
    {
        std::fprintf (stderr, "usage: vst3-probe MODULE.vst3 VENDOR NAME SUBCATEGORIES VERSION\n");
        return 1;
    }
    const char* const vendor = argv[2];
    const char* const name = argv[3];
    const char* const subCategories = argv[4];
    const char* const version = argv[5];

    HMODULE module = LoadLibraryA (argv[1]);
    if (module == nullptr)
    {
        std::printf ("LoadLibrary failed: error %lu\n", GetLastError());
        return 1;
    }

    // Hosts call InitDll first where the module exports it, and ExitDll before unloading.
    auto initDll = reinterpret_cast<InitExitProc> (reinterpret_cast<void*> (GetProcAddress (module, "InitDll")));
    auto exitDll = reinterpret_cast<InitExitProc> (reinterpret_cast<void*> (GetProcAddress (module, "ExitDll")));
    auto getFactory =
        reinterpret_cast<GetFactoryProc> (reinterpret_cast<void*> (GetProcAddress (module, "GetPluginFactory")));
    std::printf ("exports: GetPluginFactory=%s InitDll=%s ExitDll=%s\n",
                 getFactory ? "yes" : "no",
                 initDll ? "yes" : "no",
                 exitDll ? "yes" : "no");
    if (getFactory == nullptr || (initDll != nullptr && !initDll()))
        return 1;

    IPluginFactory* factory = getFactory();
    if (factory == nullptr)
    {
        std::printf ("GetPluginFactory returned null\n");
        return 1;
    }

    FactoryInfo info {};
    const bool factoryOk = factory->getFactoryInfo (&info) == resultOk && same (info.vendor, vendor);
    std::printf ("factory: vendor=\"%.64s\" url=\"%.256s\" flags=0x%x\n", info.vendor, info.url, (unsigned) info.flags);

    IPluginFactory2* factory2 = nullptr;
    if (factory->queryInterface (pluginFactory2Iid.bytes, reinterpret_cast<void**> (&factory2)) != resultOk)
        factory2 = nullptr;

    bool audioClassOk = false;
    const std::int32_t count = factory->countClasses();
    std::printf ("classes: %d\n", (int) count);
    for (std::int32_t i = 0; i < count; ++i)
    {
        ClassInfo ci {};
        if (factory->getClassInfo (i, &ci) != resultOk)
        {
            std::printf ("class %d: getClassInfo failed\n", (int) i);
            continue;
        }
        std::printf ("class %d: category=\"%.32s\" name=\"%.64s\" cid=", (int) i, ci.category, ci.name);
        printCid (ci.cid);
        std::printf ("\n");

        ClassInfo2 ci2 {};
        if (factory2 == nullptr || factory2->getClassInfo2 (i, &ci2) != resultOk)
            continue;
        std::printf ("class %d: subCategories=\"%.128s\" vendor=\"%.64s\" version=\"%.64s\" sdk=\"%.64s\"\n",
                     (int) i,
                     ci2.subCategories,
                     ci2.vendor,
                     ci2.version,
                     ci2.sdkVersion);
        audioClassOk = audioClassOk || (same (ci.category, "Audio Module Class") && same (ci.name, name) &&
                                        same (ci2.subCategories, subCategories) && same (ci2.vendor, vendor) &&
                                        same (ci2.version, version));
    }

    if (factory2 != nullptr)
        factory2->release();
    factory->release();
    if (exitDll != nullptr)
        exitDll();
    FreeLibrary (module);

    if (!factoryOk)
        std::printf ("FAIL: the factory's vendor is not \"%s\"\n", vendor);
    if (!audioClassOk)
        std::printf ("FAIL: no audio module class \"%s\" with subCategories \"%s\", vendor \"%s\", version \"%s\"\n",
                     name,
                     subCategories,
                     vendor,
                     version);
    return factoryOk && audioClassOk ? 0 : 1;
}
