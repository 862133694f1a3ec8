/* Preloaded into Debian's lv2file: it offers no buf-size#boundedBlockLength feature,
   which JUCE's LV2 wrapper requires before it will instantiate. lv2file does process
   in blocks of at most its -b size, so announcing the feature is truthful. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <stdlib.h>

typedef struct LilvPluginImpl LilvPlugin;
typedef struct LilvInstanceImpl LilvInstance;
typedef LilvInstance* (*InstantiateFn) (const LilvPlugin*, double, const LV2_Feature* const*);

LilvInstance* lilv_plugin_instantiate (const LilvPlugin* plugin, double sampleRate, const LV2_Feature* const* features)
{
    static const LV2_Feature bounded = { LV2_BUF_SIZE__boundedBlockLength, NULL };
    InstantiateFn real = (InstantiateFn) dlsym (RTLD_NEXT, "lilv_plugin_instantiate");
    size_t count = 0;
    const LV2_Feature** extended;
    LilvInstance* instance;

    while (features != NULL && features[count] != NULL)
        ++count;

    extended = calloc (count + 2, sizeof *extended);
    if (extended == NULL)
        return NULL;
    for (size_t i = 0; i < count; ++i)
        extended[i] = features[i];
    extended[count] = &bounded;

    instance = real (plugin, sampleRate, extended);
    free (extended);
    return instance;
}
