#pragma once

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <string>
#include <vector>

// A host's URI map: each URI gets the next number, the same one every time.
struct UridMap
{
    std::vector<std::string> uris;
    LV2_URID_Map map {this,
                      [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
                      {
                          auto& all = static_cast<UridMap*> (h)->uris;
                          for (std::size_t i = 0; i < all.size(); ++i)
                              if (all[i] == uri)
                                  return (LV2_URID) i + 1;
                          all.push_back (uri);
                          return (LV2_URID) all.size();
                      }};
    LV2_Feature feature {LV2_URID__map, &map};
    LV2_URID operator() (const char* uri) { return map.map (this, uri); }
};
